// GameRoot's server operations of tasks and of the gift card with its web page. The steps they
// share are in GameRootFacade.cpp.
#include "core/GameRoot.h"
#include "core/GameRootFacadeHelpers.h"

namespace pq {

using namespace facade_detail;

namespace {

// Files a task under its taskId. A repeated id becomes a ReplyError, which ends the handler before
// the new lists reach userManager. The check covers just the dictionary passed in, so an
// achievement task and a daily task may share an id.
void AddTask(OrderedDict<std::int32_t, TaskItemData>& tasks, const TaskItemData& task) {
  if (tasks.Contains(task.taskId)) throw ReplyError("taskId " + std::to_string(task.taskId) + " appears twice");
  tasks.Add(task.taskId, task);
}

}  // namespace

// ---------------------------------------------------------------- tasks

void GameRoot::GetTaskInfo(Action sucessCB, Action failCB) {
  NetManager* net = Net();
  if (!net) return;
  // Holds both callbacks by value, so a retry from a popup repeats the whole request with the same
  // callbacks.
  Action retry = Again([sucessCB, failCB](GameRoot& root) { root.GetTaskInfo(sucessCB, failCB); });
  // "data" comes with refusals too: it is read before the code (see ReadReply).
  Operation op{.what = "GetTaskInfo", .policy = kDataPresent, .retry = retry};
  // failCB runs before the retry is offered, so the caller hears of the failed attempt even if a
  // later retry succeeds.
  op.failed = [retry, failCB](GameRoot& root) {
    if (failCB) failCB();
    root.NetworkRetry(retry);
  };
  op.apply = [retry, sucessCB](GameRoot& root, const ServerReply& reply) {
    using D = P::TaskInfoData;
    if (!root.Usable(reply, retry)) return;
    const JsonDict& data = *reply.data;
    auto achievements = RR::RecordsOrNull<TaskItemData, D::achievementTasks>(data);
    auto daily = RR::RecordsOrNull<TaskItemData, D::dayTasks>(data);
    // A list that is null or an empty text leads here. A JSON [] is a valid empty list and passes,
    // and an absent member has already thrown inside RecordsOrNull.
    if (!achievements || !daily) return root.DataAbnormal(retry);
    // The lists are filled aside and published by one assignment, so a ReplyError from AddTask
    // leaves the former allTask in place.
    auto tasks = std::make_shared<AllTask>();
    for (const auto& t : *achievements) AddTask(tasks->achievementTasks, t);
    for (const auto& t : *daily) AddTask(tasks->dayTasks, t);
    root.userManager->allTask = tasks;
    if (sucessCB) sucessCB();
  };
  StartRoutine(Converse(net->Call(P::GetTaskInfo), std::move(op)));
}

void GameRoot::GetTaskReward(TaskItemData taskItem, Action sucessCB) {
  NetManager* net = Net();
  if (!net) return;
  Action retry = Again([taskItem, sucessCB](GameRoot& root) { root.GetTaskReward(taskItem, sucessCB); });
  Operation op{.what = "GetTaskReward", .policy = kDataPresent, .retry = retry};
  op.apply = [retry, sucessCB](GameRoot& root, const ServerReply& reply) {
    // A refusal must be taken before Usable, because a false result from Usable ends the handler
    // without sucessCB.
    if (reply.kind == Kind::Refused) {
      root.Refusal(reply.reply);
      if (sucessCB) sucessCB();  // after a refusal too
      return;
    }
    if (!root.Usable(reply, retry)) return;
    // Null assets change nothing in userManager and offer the retry. Otherwise they are copied
    // before sucessCB runs, so the callback can rely on the copy being done.
    auto assets = RR::ReadOrNull<P::TaskRewardData::assetsVO>(*reply.data);
    if (!assets) return root.DataAbnormal(retry);
    CopyAssets(*root.userManager, *assets);
    if (sucessCB) sucessCB();
  };
  P::ReqGetTaskReward body{taskItem.taskId, 0};
  StartRoutine(Converse(net->Call(P::GetTaskReward, body), std::move(op)));
}

// ---------------------------------------------------------------- gift card and web page

void GameRoot::GetActivationInfo(Action sucessCB, Action fallCall) {
  NetManager* net = Net();
  if (!net) return;
  Action retry = Again([sucessCB, fallCall](GameRoot& root) { root.GetActivationInfo(sucessCB, fallCall); });
  // "data" comes with refusals too and is read before the code (see ReadReply); null offers
  // the data-abnormal popup, an object without members is a record of defaults.
  constexpr ReplyPolicy policy{.dataNull = Then::DataAbnormal, .dataEmpty = Then::Accept};
  Operation op{.what = "GetActivationInfo", .policy = policy, .retry = retry};
  op.failed = [retry, fallCall](GameRoot& root) {
    if (fallCall) fallCall();
    root.NetworkRetry(retry);
  };
  op.apply = [retry, sucessCB](GameRoot& root, const ServerReply& reply) {
    // An empty reply, or one without members, takes the policy's default Ignore and ends here
    // without sucessCB.
    if (reply.kind == Kind::Ignored) return;
    // A refusal's record must be readable too.
    std::optional<ActivationInfo> info;
    // The conversion comes before Usable is asked: a record of the wrong shape throws, and then
    // neither the stored info nor sucessCB is reached. Null "data" leaves info empty.
    if (reply.data) info = RR::Record<ActivationInfo>(*reply.data);
    // Dereferencing info relies on Usable passing just an Ok reply. Under this policy null "data"
    // becomes DataAbnormal, while {} is Ok and has already filled info with defaults.
    if (root.Usable(reply, retry)) root.userManager->activationInfo = std::make_shared<ActivationInfo>(*info);
    if (sucessCB) sucessCB();  // in every case
  };
  StartRoutine(Converse(net->Call(P::GetActivationInfo), std::move(op)));
}

void GameRoot::GetWeb(TextCallback successCall) {
  NetManager* net = Net();
  if (!net) return;
  Action retry = Again([successCall](GameRoot& root) { root.GetWeb(successCall); });
  Operation op{.what = "GetWeb", .policy = kDataObjectOrAbnormal, .retry = retry};
  op.apply = [retry, successCall](GameRoot& root, const ServerReply& reply) {
    if (!root.Usable(reply, retry)) return;
    // A null or absent webUrl throws here, so the former address stays and successCall does not
    // run.
    std::string url = RR::Read<P::WebData::webUrl>(*reply.data);
    root.userManager->webUrl = url;
    if (successCall) successCall(url);
  };
  StartRoutine(Converse(net->Call(P::GetWeb), std::move(op)));
}

void GameRoot::GetWebBgf(Action successCall) {
  NetManager* net = Net();
  if (!net) return;
  Action retry = Again([successCall](GameRoot& root) { root.GetWebBgf(successCall); });
  Operation op{.what = "GetWebBgf", .policy = kDataObjectOrAbnormal, .retry = retry};
  op.apply = [retry, successCall](GameRoot& root, const ServerReply& reply) {
    using G = P::WebGift;
    if (!root.Usable(reply, retry)) return;
    UserManager& um = *root.userManager;
    // A null webGift is a normal answer meaning no gift, so it brings no popup; an absent webGift
    // still throws.
    std::optional<JsonDict> gift = RR::ReadOrNull<P::WebGiftData::webGift>(*reply.data);
    if (gift) {
      um.isActivation = RR::Read<G::isActivation>(*gift);
      um.SetActivationGifUrl(RR::Read<G::imgUrl>(*gift));
      um.webViewType = RR::Read<G::webViewType>(*gift);
    } else {
      // The image address and webViewType keep the values of the last gift; just the flag is
      // cleared.
      um.isActivation = false;
    }
    if (successCall) successCall();
  };
  StartRoutine(Converse(net->Call(P::GetWebBgf), std::move(op)));
}

}  // namespace pq
