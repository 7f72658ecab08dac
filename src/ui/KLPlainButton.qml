import QtQuick
import QtQuick.Templates as T
import Kylith.Ui

// A button drawn exactly as its background and label say: no platform styling, no pressed look.
// The house disabled look: it ignores taps and is drawn at 0.38 opacity (a screen that gives a
// control its own dimmed look sets disabledOpacity to 1 and draws that instead).
T.AbstractButton {
    id: control
    property real disabledOpacity: 0.38

    opacity: enabled ? 1 : disabledOpacity
    focusPolicy: Qt.NoFocus
    hoverEnabled: false
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 0
}
