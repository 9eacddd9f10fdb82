#pragma once

// The account store's rows on PostgreSQL: the columns of each table, records read from a result's
// row or given as a statement's parameters, and the text of the statements' lists and arrays.

#include "service/storage/PgConnection.h"
#include "service/storage/Records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace svc {

extern const std::string accountColumns;
extern const std::string deviceColumns;
extern const std::string offerColumns;
extern const std::string keyRequestColumns;

// Records from `row` of a result, their columns from `at` on in the order of the lists above.
AccountRecord readAccount(const PgResult &r, int row, int at = 0);
DeviceRecord readDevice(const PgResult &r, int row, int at = 0);
OfferRecord readOffer(const PgResult &r, int row);
KeyRequestRecord readKeyRequest(const PgResult &r, int row);
ItemRecord readItem(const PgResult &r, int row);

// The account's fields after the id (and its cursor, which only putItem moves: another instance
// may have moved it since this record was read).
std::vector<PgParam> accountParams(const AccountRecord &a);
// A device's fields, in the order of deviceColumns.
std::vector<PgParam> deviceParams(const DeviceRecord &d);

// "col = excluded.col" for each column after the first.
std::string excludedAfterFirst(const std::string &columns);
// "t.col" for each column of `columns`.
std::string prefixed(const std::string &table, const std::string &columns);
// Whether `id` can stand in a statement's text as it is (device ids are hex).
bool plainId(const std::string &id);
// A text[] parameter: each element quoted, its quotes and backslashes escaped (an absent one NULL).
std::string textArray(const std::vector<const std::optional<std::string> *> &values);
std::string textArray(const std::vector<std::string> &values);
// A bigint[] parameter (an absent element NULL).
std::string numberArray(const std::vector<int64_t> &values);
std::string numberArray(const std::vector<std::optional<int64_t>> &values);
// "$1, $2, ... $n".
std::string placeholders(int n);

} // namespace svc
