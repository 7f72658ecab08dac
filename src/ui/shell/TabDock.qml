import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// The dock of the six tabs, under a hairline.
ColumnLayout {
    id: dock
    required property AppStore store

    spacing: 0
    Rectangle {
        Layout.fillWidth: true
        Layout.preferredHeight: 1
        color: Theme.hairline
    }
    RowLayout {
        Layout.fillWidth: true
        Layout.leftMargin: 6
        Layout.rightMargin: 6
        spacing: 0
        Repeater {
            model: 6
            // Qt 6.4's qmllint takes the dock's id inside a delegate for an unknown name.
            // qmllint disable unqualified
            DockTab { store: dock.store }
            // qmllint enable unqualified
        }
    }
}
