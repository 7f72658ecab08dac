import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kylith.Ui

// One figure of the profile: its label and a field, named after the profile's field, that shows
// the stored value in the locale. Committed by return or by leaving the field: only text that
// parses to a finite number in the locale is handed on, and the field shows the stored value
// again either way.
KLFormRow {
    id: numberRow
    required property string label
    required property string field
    required property real value
    required property string placeholder
    required property string localeName
    // Whole numbers only (the keyboard's digits).
    property bool digits: false
    signal committed(real value)

    Text {
        Layout.fillWidth: true
        text: numberRow.label
        elide: Text.ElideRight
        font: Theme.system(15)
        color: Theme.inkPrimary
    }
    TextField {
        id: numberField
        objectName: numberRow.field
        readonly property string shown: Ui.localeNumber(numberRow.value, numberRow.localeName)
        Layout.preferredWidth: 90
        horizontalAlignment: TextInput.AlignRight
        placeholderText: numberRow.placeholder
        placeholderTextColor: Theme.inkLow
        text: shown
        inputMethodHints: numberRow.digits ? Qt.ImhDigitsOnly : Qt.ImhFormattedNumbersOnly
        font: Theme.system(15)
        color: Theme.inkPrimary
        selectionColor: Theme.hudIce
        rightPadding: 0
        background: Item {}
        onEditingFinished: {
            var parsed = Ui.parseLocaleNumber(text, numberRow.localeName)
            if (parsed !== null && parsed !== undefined)
                numberRow.committed(parsed)
            text = Qt.binding(function() { return numberField.shown })
        }
    }
}
