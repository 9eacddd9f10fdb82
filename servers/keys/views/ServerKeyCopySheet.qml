import QtQuick
import Vantle.Keys

// The main window's sheet for a server whose login needs a key only the person's other devices
// hold: it asks one of them for the key's private half and takes it in when it comes.
Loader {
    id: sheet

    property string serverID
    property string keyFingerprint
    readonly property string title: item ? item.title : ""
    signal dismiss()

    objectName: "serverKeyCopySheet"
    active: copy.form !== null

    ServerKeyCopy {
        id: copy

        fingerprint: sheet.keyFingerprint
        onFinished: sheet.dismiss()
    }

    sourceComponent: KeyCopySheet {
        form: copy.form
        onCancelled: sheet.dismiss()
    }
}
