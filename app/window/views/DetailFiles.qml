import QtQuick
import Vantle.Files
import Vantle.Window

// The Files view the main window's files selection names. The detail area loads it by its address
// the first time Files is chosen.
FilesView {
    required property RootViewModel rootModel

    objectName: "filesSlot"
    followsSelection: true
}
