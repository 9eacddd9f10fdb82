import QtQuick
import Vantle.Forwards
import Vantle.Window

// A port forward's page in the main window's detail area. The detail area loads it by its address
// the first time a forward is chosen.
ForwardDetailView {
    required property RootViewModel rootModel
}
