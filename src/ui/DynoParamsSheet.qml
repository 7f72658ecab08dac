import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kylith.Ui

// The vehicle and dyno profile, edited in place: every control reads and writes one field of
// `profile.dynoParams`, and QML writes the whole profile back for each edit, so the store saves
// on every change. No Save or Cancel: Done only closes the sheet.
Rectangle {
    id: sheet
    // The object that holds the profile (store.dyno).
    required property var profile
    // Numbers are shown and parsed in this locale (the user's; tests pass another).
    property var numberLocale: Qt.locale()
    signal dismissRequested()

    readonly property var params: profile.dynoParams

    color: Theme.canvas
    implicitWidth: 430
    implicitHeight: 860

    // One field, as typed: only text that parses to a finite number in the locale is stored.
    function commitNumber(field, text) {
        var value = Ui.parseLocaleNumber(text, numberLocale.name)
        if (value !== null && value !== undefined)
            profile.dynoParams[field] = value
    }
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

                // Qt 6.4's qmllint takes the sheet's id inside a delegate for an unknown name.
                // qmllint disable unqualified
                KLGroupedSection {
                    Layout.fillWidth: true
                    title: "Display Units"
                    Repeater {
                        model: [
                            { title: "Power Unit", field: "powerUnit",
                              segments: [{ text: "CV (DIN)", value: "CV" }, { text: "HP (SAE)", value: "HP" }] },
                            { title: "Torque Unit", field: "torqueUnit",
                              segments: [{ text: "Nm", value: "Nm" }, { text: "lb-ft", value: "lb-ft" }] },
                            { title: "Boost Unit", field: "boostUnit",
                              segments: [{ text: "bar", value: "bar" }, { text: "psi", value: "psi" }] }
                        ]
                        KLFormRow {
                            id: unitRow
                            required property var modelData
                            required property int index
                            first: index === 0
                            Text {
                                text: unitRow.modelData.title
                                font: Theme.system(15)
                                color: Theme.inkPrimary
                            }
                            Item { Layout.fillWidth: true }
                            KLSegmentedControl {
                                objectName: unitRow.modelData.field
                                Layout.preferredWidth: 170
                                segments: unitRow.modelData.segments
                                current: sheet.params[unitRow.modelData.field]
                                onChosen: function(value) { sheet.profile.dynoParams[unitRow.modelData.field] = value }
                            }
                        }
                    }
                }

                Repeater {
                    model: [
                        { title: "Physics Parameters (Curb + Driver Weight)", rows: [
                            { label: "Vehicle Mass (kg)", field: "massKg", placeholder: "1990", digits: false },
                            { label: "Drag Coefficient (Cd)", field: "cd", placeholder: "0.28", digits: false },
                            { label: "Frontal Area (m²)", field: "frontalAreaM2", placeholder: "2.26", digits: false },
                            { label: "Drivetrain Loss (%)", field: "drivetrainLossPct", placeholder: "13", digits: false },
                            { label: "Rolling Resistance (Crr)", field: "crr", placeholder: "0.013", digits: false }] },
                        { title: "RPM Window", rows: [
                            { label: "Start RPM", field: "minRpm", placeholder: "1500", digits: true },
                            { label: "End RPM", field: "maxRpm", placeholder: "4500", digits: true }] }
                    ]
                    KLGroupedSection {
                        id: numberSection
                        required property var modelData
                        Layout.fillWidth: true
                        title: modelData.title
                        Repeater {
                            model: numberSection.modelData.rows
                            KLFormRow {
                                id: numberRow
                                required property var modelData
                                required property int index
                                first: index === 0
                                Text {
                                    Layout.fillWidth: true
                                    text: numberRow.modelData.label
                                    elide: Text.ElideRight
                                    font: Theme.system(15)
                                    color: Theme.inkPrimary
                                }
                                TextField {
                                    id: numberField
                                    objectName: numberRow.modelData.field
                                    readonly property string shown: Ui.localeNumber(sheet.params[numberRow.modelData.field],
                                                                                    sheet.numberLocale.name)
                                    Layout.preferredWidth: 90
                                    horizontalAlignment: TextInput.AlignRight
                                    placeholderText: numberRow.modelData.placeholder
                                    placeholderTextColor: Theme.inkLow
                                    text: shown
                                    inputMethodHints: numberRow.modelData.digits ? Qt.ImhDigitsOnly : Qt.ImhFormattedNumbersOnly
                                    font: Theme.system(15)
                                    color: Theme.inkPrimary
                                    selectionColor: Theme.hudIce
                                    rightPadding: 0
                                    background: Item {}
                                    // Committed by return or by leaving the field; what does not parse
                                    // gives way to the stored value again.
                                    onEditingFinished: {
                                        sheet.commitNumber(numberRow.modelData.field, text)
                                        text = Qt.binding(function() { return numberField.shown })
                                    }
                                }
                            }
                        }
                    }
                }
                // qmllint enable unqualified
            }
        }
    }
}
