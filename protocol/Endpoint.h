// Endpoint: the description of one game-server endpoint — its path, method and headers, how
// its body is made, the members of "data" the game reads, and how the server tells a repeat
// of an answered request from a new one. Endpoints.h holds one per endpoint; the client's
// NetManager, the server's router and economy, the load generator and the tests all read them.
//
// Constant data for the whole program.
#pragma once

#include <span>
#include <string_view>

#include "protocol/Member.h"

namespace pq::protocol {

enum class Method { Get, Post };

// How the body of a POST is made.
enum class Body {
  None,          // GET: no body, no envelope
  Record,        // the request record's JSON
  DeviceObject,  // {"device": <the device text>}
  DeviceText,    // the device text itself, not wrapped in JSON
};

// What the server keeps so that a retried request is answered from the stored reply instead of
// running twice. The key is `keyPrefix` ":" followed by what the rule names.
enum class Repeat {
  RunsAgain,      // nothing in the body tells a retry from a new request
  ByReference,    // the body's `keyMember` names the request for good ("uid#n", a ticket)
  CountedAdvert,  // the body's `keyMember` is the advert count the client saw today
  DailyTask,      // one claim per task (per day for daily tasks)
};

struct Idempotency {
  Repeat rule = Repeat::RunsAgain;
  std::string_view keyPrefix = {};
  std::string_view keyMember = {};
};

struct Endpoint {
  std::string_view name;  // the endpoint's name in logs and tests (the client calls it by its handle)
  std::string_view path;  // appended to the server's base address
  Method method = Method::Post;
  bool identity = false;  // sends the "rcs" and "platform" headers (session start, login, cancellation)
  Body body = Body::None;
  std::span<const Member> request = {};  // the request record's members (Body::Record)
  std::span<const Member> data = {};     // the members of "data" the game reads
  bool dataOnRefusal = false;            // "data" is present even when "code" is not 1
  Idempotency idempotency = {};
};

// An endpoint together with the record type of its request body (NoBody when it has none),
// so that a call cannot send the wrong record.
struct NoBody {};

template <class Request>
struct EndpointFor {
  const Endpoint& endpoint;
  using RequestRecord = Request;
};

}  // namespace pq::protocol
