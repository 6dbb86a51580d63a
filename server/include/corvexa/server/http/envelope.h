// The envelope of every core-API answer: {"msg": [strings], "err": bool,
// "data": value}. Every such answer is built here, so its shape cannot drift
// between endpoints.
//
// Stateless functions; safe from any thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "corvexa/model/json/json.h"
#include "corvexa/server/http/response.h"

namespace corvexa::server {

// The envelope text. `dataJson` is inserted as already-serialised JSON; pass
// "null" for no data. The caller guarantees that it is valid JSON.
std::string envelopeText(const std::vector<std::string>& msg, bool err, std::string_view dataJson);

// A response carrying the envelope as application/json.
Response envelope(int status, std::vector<std::string> msg, bool err, std::string_view dataJson);

// 200 with `data` and err false.
Response envelopeOk(const json::Value& data, std::vector<std::string> msg = {});

// An error answer: `status`, msg [message], err true, data null.
Response envelopeError(int status, std::string message);

}  // namespace corvexa::server
