import QtQuick
import Kylith.Ui

// An upper-case section title, an optional note on the right, and a rule under them.
// A long title wraps beside the note. The header works out its own height from the wrapped
// title: a wrapping text inside a row layout would leave the layout a stale height.
Item {
    id: header
    required property string title
    // Absent (undefined or null): no note. An empty text is a note and takes its place.
    property var trailing: undefined
    readonly property bool hasTrailing: trailing !== undefined && trailing !== null

    readonly property real noteRoom: hasTrailing ? note.implicitWidth + 8 : 0
    readonly property real rowHeight: Math.max(titleText.y + titleText.height, hasTrailing ? note.y + note.height : 0)

    implicitWidth: titleText.implicitWidth + noteRoom
    implicitHeight: rowHeight + 8 + 1

    Text {
        id: titleText
        objectName: "title"
        // First lines on one baseline, whichever font is taller.
        y: header.hasTrailing ? Math.max(0, note.baselineOffset - baselineOffset) : 0
        width: Math.max(0, header.width - header.noteRoom)
        wrapMode: Text.Wrap
        text: header.title.toUpperCase()
        textFormat: Text.PlainText
        font: Theme.system(11, Font.DemiBold, 1.6)
        color: Theme.inkMedium
    }
    Text {
        id: note
        objectName: "trailing"
        visible: header.hasTrailing
        x: header.width - width
        y: Math.max(0, titleText.baselineOffset - baselineOffset)
        text: header.hasTrailing ? String(header.trailing) : ""
        textFormat: Text.PlainText
        font: Theme.mono(11)
        color: Theme.inkLow
    }
    Rectangle {
        y: header.rowHeight + 8
        width: header.width
        height: 1
        color: Theme.hairlineLight
    }
}
