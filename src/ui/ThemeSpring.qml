import QtQuick
import Kylith.Ui

// A theme spring as a QML animation: the spring's duration and its fitted easing. With
// animations off (tests, screenshots) it completes at once.
NumberAnimation {
    property spring shape: Theme.detentSpring

    duration: Ui.animationsEnabled ? shape.durationMs : 0
    easing.type: Easing.BezierSpline
    easing.bezierCurve: shape.bezierCurve
}
