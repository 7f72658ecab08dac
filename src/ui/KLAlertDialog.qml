import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kylith.Ui

// The app's alert over the window: a title, a message, Cancel and one action. Neither button
// leaves it open; whoever binds `visible` to a flag clears the flag in onClosed.
Dialog {
    id: alert
    property string heading
    property string message
    property string actionText
    // The action's colour: red for a destructive one.
    property color actionTint: Theme.redline
    signal actionChosen()

    parent: Overlay.overlay
    anchors.centerIn: parent
    width: Math.min(300, (parent ? parent.width : 300) - 2 * Theme.gutter)
    modal: true
    closePolicy: Popup.NoAutoClose
    padding: 18
    header: null
    footer: null
    background: KLCard { color: Theme.surfaceRaised }
    contentItem: ColumnLayout {
        spacing: 14
        Text {
            objectName: "alertHeading"
            Layout.fillWidth: true
            text: alert.heading
            font: Theme.system(16, Font.DemiBold)
            color: Theme.inkPrimary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        Text {
            objectName: "alertMessage"
            Layout.fillWidth: true
            text: alert.message
            font: Theme.system(13, Font.Normal)
            color: Theme.inkHigh
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }
        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            KLPlainButton {
                objectName: "alertCancel"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: 44
                onClicked: alert.close()
                contentItem: Text {
                    text: "Cancel"
                    font: Theme.system(14, Font.DemiBold)
                    color: Theme.inkPrimary
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: KLCard { radius: Theme.radiusSM }
            }
            KLPlainButton {
                objectName: "alertAction"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                Layout.preferredHeight: 44
                onClicked: {
                    alert.close()
                    alert.actionChosen()
                }
                contentItem: Text {
                    objectName: "alertActionLabel"
                    text: alert.actionText
                    font: Theme.system(14, Font.DemiBold)
                    color: alert.actionTint
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    fontSizeMode: Text.HorizontalFit
                    minimumPointSize: Theme.fontPoints(10)
                }
                background: Rectangle {
                    radius: Theme.radiusSM
                    color: Ui.withOpacity(alert.actionTint, 0.16)
                    border.width: 1
                    border.color: Ui.withOpacity(alert.actionTint, 0.8)
                }
            }
        }
    }
}
