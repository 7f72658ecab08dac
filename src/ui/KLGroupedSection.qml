import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// The house grouped form section: a small upper-case title over a rounded surface card whose
// rows (KLFormRow, or any item) stack with hairlines between them.
ColumnLayout {
    id: section
    property string title
    default property alias rows: body.data

    spacing: 6

    Text {
        Layout.leftMargin: 14
        text: section.title.toUpperCase()
        textFormat: Text.PlainText
        font: Theme.system(11, Font.DemiBold, 0.8)
        color: Theme.inkMedium
    }
    KLCard {
        Layout.fillWidth: true
        Layout.preferredHeight: body.implicitHeight
        ColumnLayout {
            id: body
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0
        }
    }
}
