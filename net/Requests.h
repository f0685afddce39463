// The request bodies the game sends to the server: the records of protocol/Requests.h, named
// here as the rest of the client knows them. Their JSON comes from the records' field tables
// (protocol/RecordJson.h): members in table order, integers as numbers, texts as strings, a
// text that was never set as null.
#pragma once

#include "protocol/RecordJson.h"
#include "protocol/Requests.h"

namespace pq {

using protocol::RepLoginBodyInfo;
using protocol::ReqBuyGoods;
using protocol::ReqBuyProp;
using protocol::ReqGameFinishData;
using protocol::ReqGetBoxReward;
using protocol::ReqGetDoubleRewardData;
using protocol::ReqGetTaskReward;
using protocol::ReqIncreaseSteps;
using protocol::ReqInstallReferrerInfo;
using protocol::ReqStartGameData;
using protocol::ReqUseProp;
using protocol::RspLuckyDrawStart;

}  // namespace pq
