import QtQuick
import Kylith.Ui

// The house navigation bar of a sheet: the title inline and centred, one confirmation button at
// the trailing end, a hairline under it.
Item {
    id: bar
    property string title
    property string confirmText: "Done"
    readonly property alias confirmButton: confirm
    signal confirmed()

    implicitHeight: 52
    Text {
        objectName: "navigationTitle"
        anchors.centerIn: parent
        text: bar.title
        textFormat: Text.PlainText
        font: Theme.system(16, Font.DemiBold)
        color: Theme.inkPrimary
    }
    KLPlainButton {
        id: confirm
        objectName: "confirmButton"
        anchors.right: parent.right
        anchors.rightMargin: Theme.gutter
        anchors.verticalCenter: parent.verticalCenter
        height: 44
        contentItem: Text {
            text: bar.confirmText
            textFormat: Text.PlainText
            verticalAlignment: Text.AlignVCenter
            font: Theme.system(16, Font.DemiBold)
            color: Theme.okGreen
        }
        onClicked: bar.confirmed()
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Theme.hairline
    }
}
