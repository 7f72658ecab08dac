import QtQuick
import Kylith.Ui

// The house spinner: three quarters of a ring turning once a second, in the given tint.
Item {
    id: spinner
    property color tint: Theme.inkPrimary
    property real lineWidth: Math.max(1.5, width / 10)

    implicitWidth: 18
    implicitHeight: 18

    Canvas {
        id: ring
        anchors.fill: parent
        onPaint: {
            var ctx = getContext("2d")
            ctx.reset()
            ctx.strokeStyle = spinner.tint
            ctx.lineWidth = spinner.lineWidth
            ctx.lineCap = "round"
            var r = Math.min(width, height) / 2 - spinner.lineWidth
            ctx.beginPath()
            ctx.arc(width / 2, height / 2, r, 0, Math.PI * 1.5)
            ctx.stroke()
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 1000
            loops: Animation.Infinite
            running: spinner.visible && Ui.animationsEnabled
        }
    }
    onTintChanged: ring.requestPaint()
}
