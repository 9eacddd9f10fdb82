import QtQuick
import QtQuick.Dialogs
import QtWebEngine
import QtWebChannel
import Vantle.Web

// The page of one web tab. The tab makes it once and keeps it; the view that shows the tab puts
// it on screen. Everything the page reports goes to the tab, which decides.
WebEngineView {
    id: page

    required property QtObject tab

    objectName: "webTabPage"
    webChannel: channel
    webChannelWorld: WebScriptsText.world
    // Before the first load: the tab sets the address only once the page is made.
    Component.onCompleted: page.userScripts.collection = [
        {
            name: "vantle-used",
            sourceCode: WebScriptsText.documentScript,
            injectionPoint: WebEngineScript.DocumentCreation,
            worldId: WebScriptsText.world,
            runOnSubframes: false
        }
    ]

    WebChannel {
        id: channel

        Component.onCompleted: channel.registerObjects({vantle: page.tab.bridge})
    }

    onLoadingChanged: (info) => page.tab.noteLoading(info.status, info.url, info.errorCode, info.errorDomain,
                                                     info.errorString)
    onUrlChanged: page.tab.noteUrlChanged()
    onRenderProcessTerminated: (status, code) => page.tab.notePageStopped(status)
    onTitleChanged: page.tab.noteCommitted()
    onAuthenticationDialogRequested: (request) => {
        request.accepted = true
        page.tab.askSignIn(request)
    }
    onJavaScriptDialogRequested: (request) => {
        request.accepted = true
        page.tab.askDialog(request)
    }
    // A file input: the app's own open panel, over the tab's window, answers it.
    onFileDialogRequested: (request) => {
        request.accepted = true
        page.tab.askFiles(request)
    }

    FileDialog {
        objectName: "webFileChooser"
        parentWindow: page.Window.window
        title: page.tab.fileChooser.title
        fileMode: page.tab.fileChooser.multiple ? FileDialog.OpenFiles : FileDialog.OpenFile
        acceptLabel: page.tab.fileChooser.acceptLabel
        visible: page.tab.fileChooser.open && !page.tab.fileChooser.folders
        onAccepted: page.tab.fileChooser.choose(selectedFiles)
        onRejected: page.tab.fileChooser.cancel()
    }
    FolderDialog {
        objectName: "webFolderChooser"
        parentWindow: page.Window.window
        title: page.tab.fileChooser.title
        acceptLabel: page.tab.fileChooser.acceptLabel
        visible: page.tab.fileChooser.open && page.tab.fileChooser.folders
        onAccepted: page.tab.fileChooser.choose([selectedFolder])
        onRejected: page.tab.fileChooser.cancel()
    }
    onNavigationRequested: (request) => {
        if (!page.tab.allowsNavigation(request.url, request.navigationType, request.isMainFrame))
            request.reject()
    }
    // A page that opens a window opens it in its own tab.
    onNewWindowRequested: (request) => {
        if (page.tab.opensNewWindowHere(request.requestedUrl, request.userInitiated))
            page.url = request.requestedUrl
    }

    // Find in page (the tab hears the answer through findTextFinished).
    function find(text, backward) {
        findText(text, backward ? WebEngineView.FindBackward : 0)
    }
}
