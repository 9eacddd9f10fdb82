import QtQuick
import Vantle.Keys

// The sheet for a server whose login needs a key only the person's other devices hold (over the
// main window, or over a server's Log In sheet): it asks one of them for the key's private half
// and takes it in when it comes, or imports the key file instead.
Loader {
    id: sheet

    property string serverID
    property string keyFingerprint
    readonly property string title: item ? item.title : ""
    signal dismiss()
    signal copied()

    objectName: "serverKeyCopySheet"
    active: copy.form !== null

    ServerKeyCopy {
        id: copy

        fingerprint: sheet.keyFingerprint
        onFinished: sheet.dismiss()
        onCopied: sheet.copied()
    }

    sourceComponent: KeyCopySheet {
        form: copy.form
        onCancelled: sheet.dismiss()
    }
}
