import QtQuick
import QtQuick.Layouts
import Kylith.Ui

// One row of a grouped section: at least 44 pt high, 14 pt side insets, a hairline above every
// row but the first.
Item {
    id: row
    property bool first: false
    default property alias content: holder.data

    Layout.fillWidth: true
    implicitHeight: Math.max(44, holder.implicitHeight + 16)

    Rectangle {
        visible: !row.first
        x: 14
        width: parent.width - 14
        height: 1
        color: Theme.hairlineLight
    }
    RowLayout {
        id: holder
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 10
    }
}
