import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// What the timer times: the discipline, the rolling range while Rolling is chosen, and the
// speed source. Every choice resets the timer.
ColumnLayout {
    id: choices
    required property AppStore store
    readonly property KLDragFeature drag: store.drag

    spacing: 10

    RowLayout {
        Layout.fillWidth: true
        spacing: 6
        Repeater {
            model: choices.drag.disciplines
            DisciplineChip {
                store: choices.store // qmllint disable unqualified
            }
        }
    }

    RowLayout {
        objectName: "presetRow"
        Layout.fillWidth: true
        visible: choices.drag.rollingChosen
        spacing: 8
        PresetChip { store: choices.store; startKmh: 60; endKmh: 130 }
        PresetChip { store: choices.store; startKmh: 80; endKmh: 120 }
        PresetChip { store: choices.store; startKmh: 100; endKmh: 160 }
    }

    RowLayout {
        Layout.fillWidth: true
        spacing: 8
        // the store's order: GPS, then OBD
        SourceChip {
            store: choices.store
            raw: choices.drag.sources[0]
            symbol: "location.north.fill"
            label: "GPS (High-Hz Dragy)"
        }
        SourceChip {
            store: choices.store
            raw: choices.drag.sources[1]
            symbol: "cable.connector"
            label: "OBD Speed (010D)"
        }
    }
}
