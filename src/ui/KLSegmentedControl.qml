import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// The house segmented choice: equal segments on a surface track; the chosen one is filled with
// the primary ink. `segments` is [{ text, value }]; a current value that matches no segment
// shows none chosen. Choosing emits `chosen(value)`; the owner writes it.
KLCard {
    id: control
    property var segments: []
    property var current
    signal chosen(var value)

    implicitHeight: 32
    implicitWidth: 240
    radius: Theme.radiusSM
    color: Theme.surfaceRaised

    RowLayout {
        anchors.fill: parent
        anchors.margins: 2
        spacing: 2
        Repeater {
            model: control.segments
            // Qt 6.4's qmllint takes the control's id inside a delegate for an unknown name.
            // qmllint disable unqualified
            KLPlainButton {
                id: segment
                required property var modelData
                readonly property bool selected: control.current === modelData.value
                objectName: "segment"
                Layout.fillWidth: true
                Layout.fillHeight: true
                Layout.preferredWidth: 1 // equal shares
                background: Rectangle {
                    radius: Theme.radiusSM - 1
                    color: segment.selected ? Theme.inkPrimary : "transparent"
                }
                contentItem: Text {
                    text: segment.modelData.text
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    elide: Text.ElideRight
                    font: Theme.system(12.5, segment.selected ? Font.DemiBold : Font.Medium)
                    color: segment.selected ? Theme.canvas : Theme.inkHigh
                }
                onClicked: control.chosen(modelData.value)
            }
            // qmllint enable unqualified
        }
    }
}
