import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kylith.Ui

// One toast as a floating pill: the tone's icon, title and detail, and a close button. It shows
// what it is given; the shell decides when it appears and goes.
Item {
    id: pill
    // The toast shown; the empty record (the default) draws an empty pill.
    property toastMessage toast
    signal dismissRequested()
    readonly property int tone: toneOf(toast)

    // Plain JavaScript on purpose: Qt 6.4's compiled bindings fail to read an enum property of a
    // value type ("Type error").
    function toneOf(message) { return message.tone }

    // Tone → symbol and tint, for the icon and the border.
    readonly property string symbol: tone === AppStore.Tone.ok ? "checkmark.circle.fill"
                                    : tone === AppStore.Tone.warn ? "exclamationmark.triangle.fill"
                                    : tone === AppStore.Tone.redline ? "flame.fill"
                                    : "waveform.path.ecg"
    readonly property color tint: tone === AppStore.Tone.ok ? Theme.okGreen
                                : tone === AppStore.Tone.warn ? Theme.warnAmber
                                : tone === AppStore.Tone.redline ? Theme.redline
                                : Theme.hudIce
    readonly property alias titleText: title
    readonly property alias detailText: detail
    readonly property alias closeButton: close
    readonly property alias card: card

    implicitWidth: 400
    implicitHeight: card.height

    KLCard {
        id: card
        x: 18
        width: pill.width - 36
        height: row.implicitHeight + 20
        radius: 24
        color: Theme.surfaceRaised
        border.color: Ui.withOpacity(pill.tint, 0.45)

        // Shadow: black at 0.55, blurred by 18, 8 down. Software rendering has no blur, so it is
        // built from stacked translucent pills behind the card, each a little larger than the last.
        Repeater {
            model: 9
            Rectangle {
                required property int index
                readonly property real grow: index * 2
                z: -1
                x: -grow
                y: 8 - grow
                width: parent.width + 2 * grow
                height: parent.height + 2 * grow
                radius: 24 + grow
                color: "black"
                opacity: 0.085
            }
        }


        // The pill takes the taps that land on it: only its close button acts on them, and
        // nothing under the pill sees them.
        MouseArea {
            anchors.fill: parent
        }

        RowLayout {
            id: row
            anchors.fill: parent
            anchors.leftMargin: 14
            anchors.rightMargin: 14
            anchors.topMargin: 10
            anchors.bottomMargin: 10
            spacing: 12

            Rectangle {
                objectName: "toneIcon"
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
                radius: 14
                color: Ui.withOpacity(pill.tint, 0.14)
                Icon {
                    anchors.centerIn: parent
                    symbol: pill.symbol
                    size: 16
                    color: pill.tint
                }
            }

            ColumnLayout {
                spacing: 2
                Layout.fillWidth: true
                Text {
                    id: title
                    Layout.fillWidth: true
                    text: pill.toast.title
                    textFormat: Text.PlainText
                    font: Theme.system(13, Font.DemiBold)
                    color: Theme.inkPrimary
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
                Text {
                    id: detail
                    Layout.fillWidth: true
                    text: pill.toast.detail
                    textFormat: Text.PlainText
                    font: Theme.system(11.5)
                    color: Theme.inkHigh
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }

            Item { Layout.preferredWidth: 4 } // the spacer's minimum, between the row's two gaps

            T.AbstractButton {
                id: close
                Layout.preferredWidth: 28
                Layout.preferredHeight: 28
                contentItem: Icon {
                    symbol: "xmark"
                    size: 11
                    color: Theme.inkMedium
                }
                onClicked: pill.dismissRequested()
            }
        }
    }
}
