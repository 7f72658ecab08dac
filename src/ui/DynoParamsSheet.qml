import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kylith.Ui

// The vehicle and dyno profile, edited in place: every control reads and writes one field of
// `profile.dynoParams`, and QML writes the whole profile back for each edit, so the store saves
// on every change. No Save or Cancel: Done only closes the sheet.
Rectangle {
    id: sheet
    // The feature that holds the profile (store.dyno).
    required property KLDynoFeature profile
    // Numbers are shown and parsed in this locale (the user's; tests pass another).
    property var numberLocale: Qt.locale()
    signal dismissRequested()

    readonly property dynoParams params: profile.dynoParams

    color: Theme.canvas
    implicitWidth: 430
    implicitHeight: 860

    function reset() {
        profile.dynoParams = Ui.defaultDynoParams()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        KLNavigationBar {
            id: bar
            Layout.fillWidth: true
            title: "Road Dyno Specs"
            onConfirmed: sheet.dismissRequested()
        }

        Flickable {
            id: flick
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: width
            contentHeight: form.implicitHeight + 40
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: form
                x: Theme.gutter
                y: 20
                width: flick.width - 2 * Theme.gutter
                spacing: 24

                KLGroupedSection {
                    Layout.fillWidth: true
                    title: "Vehicle Setup (Any Car)"
                    KLFormRow {
                        first: true
                        TextField {
                            objectName: "vehicleName"
                            Layout.fillWidth: true
                            placeholderText: "Vehicle Name"
                            placeholderTextColor: Theme.inkLow
                            text: sheet.params.vehicleName
                            font: Theme.system(15)
                            color: Theme.inkPrimary
                            selectionColor: Theme.hudIce
                            leftPadding: 0
                            background: Item {}
                            onTextEdited: sheet.profile.dynoParams.vehicleName = text
                        }
                    }
                    KLFormRow {
                        ColumnLayout {
                            Layout.fillWidth: true
                            Layout.topMargin: 4
                            Layout.bottomMargin: 4
                            spacing: 6
                            Text {
                                text: "Engine Type"
                                font: Theme.system(15)
                                color: Theme.inkPrimary
                            }
                            KLSegmentedControl {
                                objectName: "engineType"
                                Layout.fillWidth: true
                                segments: [{ text: "Diesel (CR / TDI)", value: "diesel" },
                                           { text: "Petrol (Gasoline / TSI)", value: "petrol" }]
                                current: sheet.params.engineType
                                onChosen: function(value) { sheet.profile.dynoParams.engineType = value }
                            }
                        }
                    }
                    KLFormRow {
                        KLPlainButton {
                            objectName: "resetButton"
                            Layout.fillWidth: true
                            Layout.preferredHeight: 36
                            background: Item {}
                            contentItem: Text {
                                text: "Reset to Audi A6 C6 2.7 TDI (1990 kg)"
                                verticalAlignment: Text.AlignVCenter
                                font: Theme.system(15)
                                color: Theme.redline
                            }
                            onClicked: sheet.reset()
                        }
                    }
                }

                KLGroupedSection {
                    Layout.fillWidth: true
                    title: "Display Units"
                    ProfileUnitRow {
                        first: true
                        title: "Power Unit"
                        field: "powerUnit"
                        segments: [{ text: "CV (DIN)", value: "CV" }, { text: "HP (SAE)", value: "HP" }]
                        current: sheet.params.powerUnit
                        onChosen: function(value) { sheet.profile.dynoParams.powerUnit = value }
                    }
                    ProfileUnitRow {
                        title: "Torque Unit"
                        field: "torqueUnit"
                        segments: [{ text: "Nm", value: "Nm" }, { text: "lb-ft", value: "lb-ft" }]
                        current: sheet.params.torqueUnit
                        onChosen: function(value) { sheet.profile.dynoParams.torqueUnit = value }
                    }
                    ProfileUnitRow {
                        title: "Boost Unit"
                        field: "boostUnit"
                        segments: [{ text: "bar", value: "bar" }, { text: "psi", value: "psi" }]
                        current: sheet.params.boostUnit
                        onChosen: function(value) { sheet.profile.dynoParams.boostUnit = value }
                    }
                }

                KLGroupedSection {
                    Layout.fillWidth: true
                    title: "Physics Parameters (Curb + Driver Weight)"
                    ProfileNumberRow {
                        first: true
                        label: "Vehicle Mass (kg)"
                        field: "massKg"
                        value: sheet.params.massKg
                        placeholder: "1990"
                        localeName: sheet.numberLocale.name
                        onCommitted: function(value) { sheet.profile.dynoParams.massKg = value }
                    }
                    ProfileNumberRow {
                        label: "Drag Coefficient (Cd)"
                        field: "cd"
                        value: sheet.params.cd
                        placeholder: "0.28"
                        localeName: sheet.numberLocale.name
                        onCommitted: function(value) { sheet.profile.dynoParams.cd = value }
                    }
                    ProfileNumberRow {
                        label: "Frontal Area (m²)"
                        field: "frontalAreaM2"
                        value: sheet.params.frontalAreaM2
                        placeholder: "2.26"
                        localeName: sheet.numberLocale.name
                        onCommitted: function(value) { sheet.profile.dynoParams.frontalAreaM2 = value }
                    }
                    ProfileNumberRow {
                        label: "Drivetrain Loss (%)"
                        field: "drivetrainLossPct"
                        value: sheet.params.drivetrainLossPct
                        placeholder: "13"
                        localeName: sheet.numberLocale.name
                        onCommitted: function(value) { sheet.profile.dynoParams.drivetrainLossPct = value }
                    }
                    ProfileNumberRow {
                        label: "Rolling Resistance (Crr)"
                        field: "crr"
                        value: sheet.params.crr
                        placeholder: "0.013"
                        localeName: sheet.numberLocale.name
                        onCommitted: function(value) { sheet.profile.dynoParams.crr = value }
                    }
                }

                KLGroupedSection {
                    Layout.fillWidth: true
                    title: "RPM Window"
                    ProfileNumberRow {
                        first: true
                        label: "Start RPM"
                        field: "minRpm"
                        value: sheet.params.minRpm
                        placeholder: "1500"
                        digits: true
                        localeName: sheet.numberLocale.name
                        onCommitted: function(value) { sheet.profile.dynoParams.minRpm = value }
                    }
                    ProfileNumberRow {
                        label: "End RPM"
                        field: "maxRpm"
                        value: sheet.params.maxRpm
                        placeholder: "4500"
                        digits: true
                        localeName: sheet.numberLocale.name
                        onCommitted: function(value) { sheet.profile.dynoParams.maxRpm = value }
                    }
                }
            }
        }
    }
}
