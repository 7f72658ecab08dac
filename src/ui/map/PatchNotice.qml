import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// Says that live switching needs the Plexmap patch and how to look again. Information only: the
// screen shows it until a read finds the patch, and no control depends on it.
KLCard {
    id: notice
    readonly property string title: "Plexmap Patch Not Detected"
    readonly property string detail: "Live map switching needs the Plexmap patch on the engine ECU. Tap Read to check again."

    objectName: "patchNotice"
    implicitHeight: content.implicitHeight + 28
    color: Ui.withOpacity(Theme.warnAmber, 0.08)
    border.color: Ui.withOpacity(Theme.warnAmber, 0.55)

    ColumnLayout {
        id: content
        x: 14
        y: 14
        width: parent.width - 28
        spacing: 8
        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Icon {
                symbol: "lock.fill"
                size: 13
                font.weight: Font.Bold
                color: Theme.warnAmber
            }
            Text {
                objectName: "patchNoticeTitle"
                Layout.fillWidth: true
                text: notice.title
                wrapMode: Text.Wrap
                font: Theme.system(13, Font.DemiBold)
                color: Theme.inkPrimary
            }
        }
        Text {
            objectName: "patchNoticeDetail"
            Layout.fillWidth: true
            text: notice.detail
            wrapMode: Text.Wrap
            font: Theme.system(11.5)
            color: Theme.inkMedium
        }
    }
}
