import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kylith.Ui

// A newer release on offer: its version and the start of its changelog, and Install, which
// asks for the update sheet. Shown only while the update check has found one.
KLPlainButton {
    id: banner
    required property KLUpdateFeature update
    readonly property bool offered: update.availableUpdate !== null
    // A value type cannot be null: without an offer this is the empty record.
    readonly property appUpdateInfo release: update.availableUpdate ?? noRelease
    property appUpdateInfo noRelease

    objectName: "updateBanner"
    visible: offered
    Layout.fillWidth: true
    padding: 14
    background: Rectangle {
        radius: Theme.radiusMD
        color: Ui.withOpacity(Theme.okGreen, 0.1)
        border.width: 1
        border.color: Ui.withOpacity(Theme.okGreen, 0.65)
    }
    contentItem: RowLayout {
        spacing: 12
        Icon {
            symbol: "arrow.down.circle.fill"
            size: 20
            font.weight: Font.DemiBold
            color: Theme.okGreen
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Text {
                objectName: "bannerTitle"
                Layout.fillWidth: true
                text: banner.offered ? "Update v" + banner.release.version + " Available" : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: Theme.system(14, Font.DemiBold)
                color: Theme.inkPrimary
            }
            Text {
                Layout.fillWidth: true
                text: banner.release.changelog
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: Theme.system(11.5)
                color: Theme.inkMedium
            }
        }
        Label {
            leftPadding: 10
            rightPadding: 10
            topPadding: 6
            bottomPadding: 6
            text: "Install"
            font: Theme.mono(11, Font.Bold)
            color: Theme.canvas
            background: Rectangle {
                radius: height / 2
                color: Theme.okGreen
            }
        }
    }
    onClicked: {
        Ui.hapticTap()
        banner.update.showUpdateSheet = true
    }
}
