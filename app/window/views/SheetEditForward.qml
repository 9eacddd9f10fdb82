import QtQuick
import Vantle.Forwards
import Vantle.Window

// The port forward editor. The sheet host loads it by its address
// the first time it is asked for.
ForwardEditorSheet {
    required property SheetHost sheetHost
}
