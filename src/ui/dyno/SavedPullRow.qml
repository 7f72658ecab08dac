import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// One saved pull: its peaks, map and date (a tap shows its curve and peaks), and its Compare
// pill, which overlays it on the chart or takes the overlay away again.
ColumnLayout {
    id: row
    required property AppStore store
    required property dynoRun record
    readonly property KLDynoFeature dyno: store.dyno
    readonly property bool compared: dyno.compareDynoRun !== null && dyno.compareDynoRun !== undefined
                                     && dyno.compareDynoRun.id === record.id

    objectName: "runRow"
    spacing: 0
    RowLayout {
        Layout.fillWidth: true
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        spacing: 10
        KLPlainButton {
            objectName: "runButton"
            Layout.fillWidth: true
            onClicked: {
                Ui.hapticTap()
                row.store.showSavedDynoRun(row.record.id)
            }
            contentItem: ColumnLayout {
                spacing: 2
                Text {
                    objectName: "runPeaks"
                    Layout.fillWidth: true
                    text: Ui.fixed(row.record.peakHp, 0) + " CV  ·  " + Ui.fixed(row.record.peakNm, 0)
                          + " Nm  (" + Ui.fixed(row.record.peakKw, 1) + " kW)"
                    font: Theme.figure(14.5, Font.DemiBold)
                    color: Theme.inkPrimary
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "runLine"
                    Layout.fillWidth: true
                    text: row.record.mapLabel + " · " + Ui.shortDateTime(row.record.date, Qt.locale().name)
                    textFormat: Text.PlainText
                    font: Theme.system(11.5)
                    color: Theme.inkMedium
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }
        KLPlainButton {
            objectName: "compareButton"
            Layout.preferredHeight: 30
            leftPadding: 9
            rightPadding: 9
            onClicked: {
                Ui.hapticTap()
                row.store.setCompareDynoRun(row.compared ? "" : row.record.id)
            }
            contentItem: Text {
                objectName: "compareLabel"
                text: row.compared ? "Overlay ON" : "Compare"
                verticalAlignment: Text.AlignVCenter
                font: Theme.mono(10, Font.Bold)
                color: row.compared ? Theme.canvas : Theme.warnAmber
            }
            background: Rectangle {
                radius: Theme.radiusXS
                color: row.compared ? Theme.warnAmber : Theme.surfaceRaised
            }
        }
    }
    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: Theme.hairlineLight
    }
}
