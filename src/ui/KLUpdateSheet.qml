import QtQuick
import QtQuick.Layouts
import QtQuick.Templates as T
import Kylith.Ui

// A newer release: version, build, changelog, how to install it by sideloading, and Later /
// Download. It changes no store state: Later asks the presenter to close it.
Rectangle {
    id: sheet
    // The release shown is the one on offer; without one the sheet draws nothing.
    required property KLUpdateFeature update
    readonly property bool offered: update.availableUpdate !== null
    // A value type cannot be null: without an offer this is the empty record.
    readonly property appUpdateInfo info: update.availableUpdate ?? noRelease
    property appUpdateInfo noRelease
    signal dismissRequested()
    // An https link with a host, for the presenter to hand to the system.
    signal downloadRequested(string url)

    readonly property bool mandatory: offered && info.mandatory === true
    readonly property alias laterButton: later
    readonly property alias downloadButton: download

    color: Theme.canvas
    implicitWidth: 430
    implicitHeight: 450

    // Only an https link with a host goes to the system; anything else does nothing, like an
    // empty one.
    function startDownload() {
        if (offered && Ui.isOpenableDownloadUrl(info.ios_url))
            downloadRequested(info.ios_url)
    }
    // In plain JavaScript: qmllint 6.4 knows no type for the 64-bit build number.
    function buildOf(release) { return release.build }

    ColumnLayout {
        visible: sheet.offered
        anchors.fill: parent
        anchors.margins: 20
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                spacing: 3
                Layout.fillWidth: true
                Layout.minimumWidth: 0
                Text {
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    text: "KYLITH ORVANEX · NIMBRAL EDITION"
                    font: Theme.system(10, Font.DemiBold, 1.6)
                    color: Theme.inkMedium
                }
                Text {
                    objectName: "title"
                    Layout.fillWidth: true
                    elide: Text.ElideRight
                    text: sheet.offered ? "Update v" + sheet.info.version + " Available" : ""
                    textFormat: Text.PlainText
                    font: Theme.system(20, Font.DemiBold)
                    color: Theme.inkPrimary
                }
            }
            KLCapsuleBadge {
                objectName: "buildBadge"
                text: sheet.offered ? "BUILD " + Ui.truncated(sheet.buildOf(sheet.info)) : ""
                font: Theme.mono(10.5, Font.Bold)
                tint: Theme.okGreen
                horizontalPadding: 9
                verticalPadding: 5
            }
        }

        // The changelog scrolls inside the sheet, so a long one cannot push the buttons out of it.
        Flickable {
            id: notes
            objectName: "changelog"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.maximumHeight: contentHeight
            Layout.minimumHeight: Math.min(contentHeight, 40)
            contentWidth: width
            contentHeight: changelog.implicitHeight
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            Text {
                id: changelog
                width: notes.width
                text: sheet.info.changelog
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Theme.system(13)
                color: Theme.inkHigh
            }
        }

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: steps.implicitHeight + 24
            radius: Theme.radiusSM
            color: Theme.surface
            ColumnLayout {
                id: steps
                anchors.fill: parent
                anchors.margins: 12
                spacing: 6
                Text {
                    text: "QUICK iOS UPDATE STEPS (.IPA)"
                    font: Theme.system(10, Font.DemiBold, 1.2)
                    color: Theme.inkMedium
                }
                Text {
                    Layout.fillWidth: true
                    text: "1. Tap Download .IPA below to save the latest release.\n"
                          + "2. Open in AltStore, SideStore, Sideloadly, or your iOS signer.\n"
                          + "3. Re-sign over the existing app — your vehicle specs & runs are preserved."
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: Theme.system(12)
                    lineHeightMode: Text.FixedHeight
                    lineHeight: stepsMetrics.height + 3 // 3 more between lines
                    FontMetrics {
                        id: stepsMetrics
                        font: Theme.system(12)
                    }
                    color: Theme.inkMedium
                }
            }
        }

        Item { Layout.fillHeight: true } // pushes the buttons to the bottom

        RowLayout {
            Layout.fillWidth: true
            spacing: 10
            T.AbstractButton {
                id: later
                visible: !sheet.mandatory
                Layout.preferredWidth: 96
                Layout.preferredHeight: 48
                background: Rectangle {
                    radius: Theme.radiusSM
                    color: Theme.surface
                }
                contentItem: Text {
                    text: "Later"
                    font: Theme.system(14, Font.DemiBold)
                    color: Theme.inkHigh
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                onClicked: sheet.dismissRequested()
            }
            T.AbstractButton {
                id: download
                Layout.fillWidth: true
                Layout.preferredHeight: 48
                background: Rectangle {
                    radius: Theme.radiusSM
                    color: Theme.redline
                }
                contentItem: Item {
                    Row {
                        anchors.centerIn: parent
                        spacing: 8
                        Icon {
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "arrow.down.circle.fill"
                            size: 14.5
                            color: Theme.inkPrimary
                        }
                        Text {
                            objectName: "downloadText"
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, download.width - parent.children[0].width - 8 - 16)
                            elide: Text.ElideRight
                            text: sheet.offered ? "Download v" + sheet.info.version + " (.ipa)" : ""
                            textFormat: Text.PlainText
                            font: Theme.system(14.5, Font.DemiBold)
                            color: Theme.inkPrimary
                        }
                    }
                }
                onClicked: sheet.startDownload()
            }
        }
    }
}
