import QtQuick
import Kylith.Ui

// The header's Read button: a spinner in place of its arrow, and no taps, while a map read or
// switch runs.
KLPlainButton {
    id: button
    required property KLMapFeature map

    objectName: "readButton"
    enabled: !map.isSwitchingMap
    leftPadding: 12
    rightPadding: 12
    background: KLCard {
        radius: Theme.radiusSM
        color: Theme.frosted
    }
    contentItem: Row {
        spacing: 6
        KLActivityIndicator {
            objectName: "readSpinner"
            anchors.verticalCenter: parent.verticalCenter
            visible: button.map.isSwitchingMap
            width: 14
            height: 14
            tint: Theme.inkPrimary
        }
        Icon {
            anchors.verticalCenter: parent.verticalCenter
            visible: !button.map.isSwitchingMap
            symbol: "arrow.clockwise"
            size: 13
            color: Theme.inkPrimary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Read"
            font: Theme.system(12.5, Font.DemiBold)
            color: Theme.inkPrimary
        }
    }
}
