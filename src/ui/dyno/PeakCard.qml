import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// The pull's head: the profile in one line with the Specs button, and the peaks of the current
// curve (power and torque in the profile's units, each with the rpm where it stood).
KLCard {
    id: card
    required property AppStore store
    readonly property KLDynoFeature dyno: store.dyno
    readonly property KLLiveFeature live: store.live
    readonly property dynoParams params: dyno.dynoParams

    signal specsRequested()

    function rpmCaption(rpm: real, fallback: string): string {
        return rpm > 0 ? "@ " + Ui.truncated(rpm) + " RPM" : fallback
    }

    objectName: "peakCard"
    implicitHeight: peaks.implicitHeight + 32

    ColumnLayout {
        id: peaks
        x: 16
        y: 16
        width: parent.width - 32
        spacing: 10
        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                Layout.fillWidth: true
                spacing: 2
                Text {
                    Layout.fillWidth: true
                    text: "ROAD DYNO · 3RD GEAR PULL"
                    font: Theme.system(11, Font.DemiBold, 1.6)
                    color: Theme.inkMedium
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "profileLine"
                    Layout.fillWidth: true
                    text: card.params.vehicleName + " · " + Ui.truncated(card.params.minRpm) + "–"
                          + Ui.truncated(card.params.maxRpm) + " RPM"
                    textFormat: Text.PlainText
                    font: Theme.system(12.5)
                    color: Theme.inkHigh
                    // A long vehicle name wraps rather than hiding the rpm window.
                    wrapMode: Text.Wrap
                    elide: Text.ElideRight
                    maximumLineCount: 3
                }
            }
            KLPlainButton {
                objectName: "specsButton"
                Layout.preferredHeight: 34
                leftPadding: 10
                rightPadding: 10
                onClicked: card.specsRequested()
                contentItem: Row {
                    spacing: 5
                    Icon {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "slider.horizontal.3"
                        size: 12
                        color: Theme.inkPrimary
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Specs"
                        font: Theme.system(12, Font.DemiBold)
                        color: Theme.inkPrimary
                    }
                }
                background: KLCard {
                    radius: Theme.radiusSM
                    color: Theme.surfaceRaised
                }
            }
        }
        KLTechnicalTriptych {
            objectName: "peaks"
            Layout.fillWidth: true
            items: [
                { value: card.dyno.peakDynoHp > 0 ? Ui.fixed(card.live.displayPower(card.dyno.peakDynoHp), 0) : "—",
                  unit: card.live.powerUnit, // the live feature's copy: it changes with the conversions
                  caption: card.rpmCaption(card.dyno.peakDynoHpRpm, "Peak Power"),
                  accent: Theme.redline },
                { value: card.dyno.peakDynoKw > 0 ? Ui.fixed(card.dyno.peakDynoKw, 1) : "—",
                  unit: "kW", caption: "Crank DIN" },
                { value: card.dyno.peakDynoNm > 0 ? Ui.fixed(card.live.displayTorque(card.dyno.peakDynoNm), 0) : "—",
                  unit: card.live.torqueUnit,
                  caption: card.rpmCaption(card.dyno.peakDynoNmRpm, "Peak Torque"),
                  accent: Theme.hudIce }
            ]
        }
    }
}
