#pragma once

// Test hooks of the links between chats, standing in for an agent until agents send over links:
// "test.link_send" {session_id, link_id, text, files: [{name, mime, data (Base64)}]} answers
// {"message": the message} or {"sent": false} (with "refused", why, past what may wait); "test.link_request" {session_id, reason} answers
// {"request_id"}.

class MethodTable;
struct Services;

void registerLinkTestHooks(MethodTable &table, Services &services);
