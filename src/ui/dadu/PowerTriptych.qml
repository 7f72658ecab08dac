import QtQuick
import Kylith.Ui

// Live power, torque and boost in the user's units. The colours compare the stored values (CV,
// Nm, bar), never the shown ones, so a change of unit never moves a colour.
KLCard {
    id: card
    required property KLLiveFeature live

    // The conversions are calls: the binding reads the unit itself to follow a change of unit.
    readonly property string powerText: {
        live.powerUnit
        return live.livePowerCv > 0.5 ? Ui.fixed(live.displayPower(live.livePowerCv), 0) : "0"
    }
    readonly property string torqueText: {
        live.torqueUnit
        return live.liveComputedNm > 1 ? Ui.fixed(live.displayTorque(live.liveComputedNm), 0) : "0"
    }

    implicitHeight: triptych.implicitHeight

    KLTechnicalTriptych {
        id: triptych
        objectName: "triptych"
        x: 14
        width: parent.width - 28
        items: [
            { value: card.powerText, unit: card.live.powerUnit,
              caption: "Power · " + card.live.livePowerSource,
              accent: card.live.livePowerCv > 240 ? Theme.redline : Theme.inkPrimary },
            { value: card.torqueText, unit: card.live.torqueUnit, caption: "Dadu Torque",
              accent: Theme.hudIce },
            { value: card.live.boostText(card.live.boostBar), unit: card.live.boostUnit,
              caption: "Boost (010B)",
              accent: card.live.boostBar > 1.75 ? Theme.redline : Theme.inkPrimary }
        ]
    }
}
