import QtQuick
import Vantle.Ui
import Vantle.Servers

// The tag editor of one saved server: it reads the tags from the saved record, live, and stores
// every change at once. A server that is no longer saved shows no tags and ignores edits.
TagEditor {
    id: serverTags

    property string serverID

    tags: record.tags
    suggestions: TagFilter.tags
    onTagsEdited: newTags => TagRules.setServerTags(serverTags.serverID, newTags)

    ServerRecord {
        id: record

        serverID: serverTags.serverID
    }
}
