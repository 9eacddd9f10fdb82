#pragma once

// The stores' change callbacks, set once when the app model is made: each local change goes to
// account sync, and changes that bear on how servers are reached start a retry of the servers
// concerned. Every callback holds the model weakly and does nothing once it is gone.

class AppModel;

class StoreWiring {
public:
    // Sets every callback, in the order the app model's start gives.
    static void wire(AppModel &app);
};
