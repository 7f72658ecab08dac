import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// Arming the MAP 5 immobilizer lock in two steps: tick the box, then press the arm button. The
// sheet never talks to the store: the Map screen passes the live values, owns the Step 1 flag
// (the sheet asks to flip it) and runs the two actions. The store checks the standstill again
// before it transmits.
Rectangle {
    id: sheet
    property real rpm: 0
    property real speedKmh: 0
    property bool step1Confirmed: false
    signal step1Toggled(bool confirmed)
    signal cancelRequested()
    signal confirmArmRequested()

    readonly property alias stepBox: box
    readonly property alias cancelButton: cancel
    readonly property alias armButton: arm

    color: Theme.canvas
    implicitWidth: 430
    implicitHeight: 450

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 20
        spacing: 16

        RowLayout {
            spacing: 10
            Icon {
                symbol: "lock.shield.fill"
                size: 22
                font.weight: Font.DemiBold
                color: Theme.redline
            }
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    text: "Arm IMMO Anti-Theft Lock?"
                    font: Theme.system(18, Font.DemiBold)
                    color: Theme.inkPrimary
                }
                Text {
                    text: "MAP 5 · UDS 31 01 FD 02 05 · 2-Step Safety Gate"
                    font: Theme.mono(10.5)
                    color: Theme.inkMedium
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: dadu.implicitHeight + 20
            radius: Theme.radiusSM
            color: Ui.withOpacity(Theme.okGreen, 0.1)
            RowLayout {
                id: dadu
                x: 10
                y: 10
                width: parent.width - 20
                Text {
                    objectName: "daduCaption"
                    text: "LIVE TELEMETRY VERIFIED"
                    font: Theme.mono(10, Font.DemiBold)
                    color: Theme.okGreen
                }
                Item { Layout.fillWidth: true }
                Text {
                    objectName: "daduValues"
                    text: Ui.truncated(sheet.rpm) + " RPM · " + Ui.truncated(sheet.speedKmh) + " km/h"
                    font: Theme.mono(11, Font.Bold)
                    color: Theme.okGreen
                }
            }
        }

        Text {
            Layout.fillWidth: true
            text: "Engine will NOT start until unlocked by selecting MAP 1–4. Dadu 0 RPM & 0 km/h will be re-verified on CAN 0x7E0 right before transmitting."
            wrapMode: Text.Wrap
            font: Theme.system(13)
            color: Theme.inkHigh
        }

        KLPlainButton {
            id: box
            objectName: "step1Box"
            Layout.fillWidth: true
            padding: 12
            background: KLCard {
                objectName: "step1Background"
                radius: Theme.radiusSM
                border.color: sheet.step1Confirmed ? Theme.warnAmber : Theme.hairline
            }
            contentItem: RowLayout {
                spacing: 10
                Icon {
                    objectName: "step1Icon"
                    symbol: sheet.step1Confirmed ? "checkmark.square.fill" : "square"
                    size: 18
                    font.weight: Font.DemiBold
                    color: sheet.step1Confirmed ? Theme.warnAmber : Theme.inkMedium
                }
                Text {
                    Layout.fillWidth: true
                    text: "Step 1: I confirm vehicle is parked & engine is OFF (0 RPM)"
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignLeft
                    font: Theme.system(13.5, Font.DemiBold)
                    color: Theme.inkPrimary
                }
            }
            onClicked: {
                Ui.hapticDetent()
                sheet.step1Toggled(!sheet.step1Confirmed)
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            KLPlainButton {
                id: cancel
                objectName: "cancelButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1 // equal halves
                Layout.preferredHeight: 48
                background: Rectangle {
                    radius: Theme.radiusSM
                    color: Theme.surface
                }
                contentItem: Text {
                    text: "Cancel"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    font: Theme.system(14.5, Font.DemiBold)
                    color: Theme.inkHigh
                }
                onClicked: sheet.cancelRequested()
            }
            KLPlainButton {
                id: arm
                objectName: "armButton"
                enabled: sheet.step1Confirmed
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: 48
                background: Rectangle {
                    radius: Theme.radiusSM
                    color: Theme.redline
                }
                contentItem: Text {
                    text: "Step 2: Arm IMMO Lock"
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    leftPadding: 6
                    rightPadding: 6
                    // A narrow half shrinks the label a little rather than cutting it.
                    fontSizeMode: Text.HorizontalFit
                    minimumPointSize: Theme.fontPoints(14.5 * 0.75)
                    elide: Text.ElideRight
                    font: Theme.system(14.5, Font.DemiBold)
                    color: Theme.inkPrimary
                }
                onClicked: sheet.confirmArmRequested()
            }
        }
    }
}
