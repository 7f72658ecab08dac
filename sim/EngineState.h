#pragma once

// One moment of the simulated diesel engine (a 2.7-litre V6 TDI with a variable-geometry turbo):
// everything the poll loop reads, worked out from the engine speed, the road speed and the
// pedal, so that the figures agree with each other the way a real engine's do.
struct KLSimEngineState {
    double rpm = 0;
    double speedKmh = 0;
    double pedalPct = 0;
    double loadPct = 0;        // calculated load (PID 04)
    double baroKpa = 100;
    double mapKpa = 100;       // manifold absolute pressure
    double mafGramsPerSec = 0;
    double railKpa = 0;        // fuel rail, gauge
    double torquePct = 0;      // actual torque, percent of the 450 Nm reference
    double coolantC = 86;
    double intakeAirC = 24;
};

// Boost over ambient, bar, the turbo gives at this rpm with the pedal down.
double klSimFullBoostBar(double rpm);

// The engine at this rpm, road speed and pedal. Below 400 rpm the engine is stopped; a closed
// pedal above idle on the move is overrun (no fuel, no load).
KLSimEngineState klSimEngineState(double rpm, double speedKmh, double pedalPct, double baroKpa = 100,
                                  double ambientC = 20);
