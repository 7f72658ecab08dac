import QtQuick
import Kylith.Ui

// The app's rounded surface with its hairline edge: cards, fields and small buttons' faces.
// Sizes and the surface colour are the caller's; the defaults are the large card's.
Rectangle {
    radius: Theme.radiusMD
    color: Theme.surface
    border.width: 1
    border.color: Theme.hairline
}
