/*
 * Fills a table of interface texts with the English, Simplified Chinese and Traditional Chinese
 * wording for each numeric id. The constructor does all the work: a local helper stores one
 * LangItem per id in dic, and the Chinese account warnings are first joined from separate lines.
 * Ids are grouped by screen or purpose, not sorted. Some entries are fragments that surround a
 * number or a name, so their spaces and brackets are part of the text.
 */
#include "framework/LangDic.h"

#include <initializer_list>
#include <string>

namespace pq {

namespace {

// Lines of the cancellation warning are shown as they are broken here.
constexpr const char* kCrLf = "\r\n";

// Puts a break between lines only: "a" and "b" give a, CR LF, b, with nothing after the last. The
// test looks at the text so far, not at a position, so an empty first line gets no break after it.
// No entry may be null, as each is appended as a C string.
std::string JoinLines(std::initializer_list<const char*> lines) {
  std::string out;
  for (const char* line : lines) {
    if (!out.empty()) out += kCrLf;
    out += line;
  }
  return out;
}

}  // namespace

// The Chinese texts are plain narrow literals, so saving the source in another encoding can change
// the bytes stored here.
LangDic::LangDic() {
  // The order is English, Simplified, Traditional. All three are plain strings, so the compiler
  // does not notice when two are swapped.
  auto add = [this](int32_t key, std::string en, std::string zh, std::string tc) {
    // emplace does not overwrite: adding an id a second time would leave the earlier text in
    // place. Each id below is used once.
    dic.emplace(key, LangItem(std::move(en), std::move(zh), std::move(tc)));
  };

  // Account popup
  add(1001, "Account", "账户", "賬戶");
  add(1002, "Cancell", "注销账号", "註銷賬號");
  add(1003, "Privacy Policy", "隐私政策", "隱私政策");
  add(1004, "Name:", "昵称:", "昵稱:");

  // Settings
  add(1011, "Settings", "设置", "設置");
  add(1012, "Lang", "语言", "語言");
  add(1013, "Like", "点赞", "點贊");

  // Shop
  add(1023, "Diamonds", "钻石", "鉆石");
  add(1025, "Full Power", "体力已满", "體力已滿");

  // Chest
  add(1031, "Chest", "宝箱", "寶箱");
  add(1032, "Open", "开启", "開啟");

  // Tasks
  add(1041, "Tasks", "任务", "任務");
  add(1042, "Daily", "每日任务", "每日任務");
  add(1043, "Achievements", "成就任务", "成就任務");
  add(1044, "Get", "领取", "領取");

  // Gift-card activation; 1054 and 1055 frame the required spin count.
  add(1051, "Activate GiftCard", "激活礼品卡", "激活禮品卡");
  add(1052, "The following conditions must be met", "激活礼品卡需要以下条件", "激活禮品卡需要以下條件");
  add(1053, "1、Login account", "1、登录账号", "1、登錄賬號");
  // With a count of 10 between this and 1055 the line reads "2、Spin 10 times". The English pieces
  // carry the spaces around the number, while the Chinese ones need none. The leading "2、" is
  // typed into the text, as is the "1、" of 1053, so reordering the conditions means renumbering
  // them by hand.
  add(1054, "2、Spin ", "2、玩大转盘", "2、玩大轉盤");
  add(1055, " times", "次", "次");
  add(1056, "Go", "立即前往", "立即前往");
  add(1057, "Activate now", "立即激活", "立即激活");

  // Account cancellation; 1065 and 1066 frame the account name.
  add(1061, "Cancellation", "注销账户", "註銷賬戶");
  // The English text is one argument: adjacent literals fuse without a break, so each piece must
  // end in its own space. The Chinese texts go through JoinLines, where the commas matter: four
  // pieces give three breaks, and a lost comma would silently merge two lines.
  add(1062,
      "Note that you are currently in the process of destroying your account. Account "
      "cancellation will cause all your game data, currency items, personal information, etc. "
      "to be deleted and cannot be retrieved. Once you log out, you will not be able to log in. "
      "Please consider this carefully.",
      JoinLines({"注意。你现在正在进行账号注销操作，", "账号注销会导致你的所有游戏数据、",
                 "货币物品、个人信息等都被删除并不可找回，", "一旦注销、无法登录，情您慎重考虑."}),
      JoinLines({"註意。你現在正在進行賬號註銷操作，", "賬號註銷會導致你的所有遊戲數據、",
                 "貨幣物品、個人信息等都被刪除並不可找回，", "一旦註銷、無法登錄，情您慎重考慮"}));
  add(1063, "Continue", "继续", "繼續");
  add(1064, "Warning", "注销提示", "註銷提示");
  // The opening bracket is here and the closing one in 1066, so the two must be edited together.
  add(1065, "You are destroying your account [", "您正在注销账号[", "您正在註銷賬號[");
  add(1066, "],Please operate with caution", "],请谨慎操作", "],請謹慎操作");
  add(1067, "Confirm", "确认注销", "確認註銷");

  // Reward popup
  add(1071, "Congratulation", "恭喜获得", "恭喜獲得");

  // Booster names and descriptions
  add(1081, "Horizontal bomb", "横向炸弹", "橫向炸彈");
  // Names and descriptions alternate: a booster's description has the id of its name plus one, as
  // 1081 and 1082 do here.
  add(1082, "Destroys all the blocks in the same row.", "消除同一行的所有方块。", "消除同一行的所有方塊。");
  add(1083, "Vertical bomb", "纵向炸弹", "縱向炸彈");
  add(1084, "Destroys all the blocks in the same column.", "消除同一列的所有方块。", "消除同一列的所有方塊。");
  add(1085, "Dynamite", "炸药", "炸藥");
  add(1086, "Destroys all the adjacent blocks.", "消除周围相邻的所有方块。", "消除周圍相鄰的所有方塊。");
  add(1087, "Color bomb", "彩色炸弹", "彩色炸彈");
  add(1088, "Destroys all the blocks of the same random color.", "随机消除同一种颜色的所有方块。",
      "隨機消除同一種顏色的所有方塊。");

  // Out of moves / out of time
  add(1091, "Out of moves!", "步数不足!", "步數不足!");
  // The 5 is typed into all three texts, like the 15 in 1095; neither follows a change of the
  // amount granted.
  add(1092, "Add +5 extra moves to continue.", "增加5个额外步数", "增加5個額外步數");
  add(1093, "Insufficient Diamond", "钻石不足", "鉆石不足");
  add(1094, "Out of time!", "时间不足!", "時間不足!");
  add(1095, "Add +15 extra seconds to continue.", "增加15秒额外时间", "增加15秒額外時間");

  // Buy lives
  add(1101, "Insufficient Power", "体力不足", "體力不足");
  add(1102, "Buy now", "立即购买", "立即購買");

  // Network retry popup
  add(1111, "Network Error", "网络错误", "網絡錯誤");
  add(1112, "Retry", "重试", "重試");

  // Level start
  add(1121, "PLAY", "开始", "開始");
  add(1122, "Score Goal", "目标分数", "目標分數");
  add(1123, "Your Goal", "你的目标", "你的目標");

  // Win and lose
  add(1131, "Your Score:", "分数:", "分數:");
  add(1132, "no,thanks", "不了,谢谢", "不了,謝謝");

  // Match-3 screen, exit confirmation and the quit prompt
  add(1141, "Score:", "得分:", "得分:");
  add(1142, "Moves", "步数", "步數");
  add(1143, "Time", "时间", "時間");
  add(1144, "SCORE GOAL:", "目标分数:", "目標分數:");
  add(1145, "Are you sure you want to exit?", "确定要退出吗？", "確定要退出嗎？");
  add(1146, "EXIT", "退出", "退出");
  add(1147, "OK", "确定", "確定");
  add(1148, "BONUS!", "奖励!", "獎勵!");
  // The English has no space before the number, giving "LV.12", while the Chinese texts end in
  // one.
  add(1149, "LV.", "关卡 ", "關卡 ");  // before the level number on the match-3 screen

  // Level caption, top bar, boot screen, quit prompt; 1151 comes before the level number.
  add(1151, "Level ", "关卡 ", "關卡 ");
  add(1152, "Full", "已满", "已滿");
  add(1153, "loading...", "加载中...", "加載中...");
  add(1154, "Are you sure you want to quit the game?", "确定要退出游戏吗？",
      "確定要退出遊戲嗎？");  // the home scene's quit prompt
  // The desktop's advert screens.
  add(1242, "Ad", "广告", "廣告");
  add(1243, "Reward in ", "奖励倒计时 ", "獎勵倒計時 ");
  // The trailing space separates the number that follows, as in "Reward in 5"; 1244 is built the
  // same way.
  add(1244, "Close in ", "可关闭倒计时 ", "可關閉倒計時 ");
  add(1245, "Reward earned", "已获得奖励", "已獲得獎勵");

  // Tips and results
  add(10001, "Unknown Error", "未知错误", "未知錯誤");
  add(10002, "This level does not exist.", "该关卡不存在。", "該關卡不存在。");
  add(10003, "No Ads.", "无广告", "無廣告");
  add(10004, "Successful Purchase", "购买成功", "購買成功");
  add(10005, "Login Failure", "登录失败", "登錄失敗");
  add(10006, "Login Successful", "登录成功", "登錄成功");
  add(10007, "Delete Failed", "注销失败", "註銷失敗");
  add(10008, "Successfully Deleted", "注销成功", "註銷成功");
  add(10009, "The account has been suspended", "账号已封禁", "賬號已封禁");
  add(10010, "The limit has been reached today", "今日已达上限", "今日已達上限");

  // Network failures
  add(20001, "The network status is not good. Please check the network and try again", "网络状态不佳，请检查网络后重试",
      "網絡狀態不佳，請檢查網絡後重試");
  add(20002, "The request visits were successful, but the data was abnormal", "请求访问成功,但数据异常",
      "請求訪問成功,但數據異常");
  // The command, the option and the key file's name appear in all three languages, so renaming one
  // means editing each text. Commas separate the languages; pieces without a comma between them
  // are one sentence, and the space at the end of a piece keeps its words apart.
  add(20003,
      "The game cannot talk to its server: the server's public key is missing or unreadable. Start the game with "
      "./pebble play, or give --config FILE naming the server's rsa_public.b64.",
      "游戏无法与服务器通信：服务器公钥缺失或无法读取。请用 ./pebble play 启动游戏，或用 --config FILE "
      "指定服务器的 rsa_public.b64。",
      "遊戲無法與服務器通信：服務器公鑰缺失或無法讀取。請用 ./pebble play 啟動遊戲，或用 --config FILE "
      "指定服務器的 rsa_public.b64。");

  // Lucky wheel and chest
  add(1160, "Lucky Wheel", "幸运转盘", "幸運轉盤");
  add(1161, "Spin", "抽奖", "抽獎");
  add(1162, "Watch a video to open the chest and win coins!", "观看视频开启宝箱，赢取金币！",
      "觀看視頻開啟寶箱，贏取金幣！");
  // Task popup and shop
  add(1180, "No tasks here for now", "暂时没有任务", "暫時沒有任務");  // a tab without rows
  add(1181, "Shop", "商店", "商店");
  add(1182, "Free gifts for adverts", "看广告领好礼", "看廣告領好禮");
  add(1183, "The advert offers start again every day", "广告福利每日重置", "廣告福利每日重置");
  add(1184, "Close", "关闭", "關閉");
  // How to play (the level host's turn page)
  add(1200, "How to play", "玩法说明", "玩法說明");
  add(1201, "Tap a group of two or more touching blocks of one colour to clear it.",
      "点击两个或更多相连的同色方块即可消除。", "點擊兩個或更多相連的同色方塊即可消除。");
  add(1202, "Reach every goal of the level: a score, blocks to collect, ice to break.",
      "完成关卡的所有目标：达到分数、收集方块、打碎冰块。", "完成關卡的所有目標：達到分數、收集方塊、打碎冰塊。");
  add(1203, "Mind the limit: every tap takes one move, or the clock runs down.",
      "注意限制：每次点击消耗一步，或者时间不断减少。", "注意限制：每次點擊消耗一步，或者時間不斷減少。");
  add(1204, "Big groups leave boosters behind. Tap a booster to set it off.",
      "消除大片方块会留下道具，点击道具即可引爆。", "消除大片方塊會留下道具，點擊道具即可引爆。");
  add(1205, "Win levels to earn stars and coins. Tap the coin to see a reward.",
      "过关可获得星星和金币。点击金币查看奖励的样子。", "過關可獲得星星和金幣。點擊金幣查看獎勵的樣子。");

  // The boosters' help (the level host's hint page)
  add(1206, "Boosters", "道具", "道具");
  // Screen captions (1220-1239)
  add(1220, "Watch ad", "看广告", "看廣告");
  // The level editor's "Try" panel (1470-1499)
  add(1470, "Bot trial", "机器人试玩", "機器人試玩");
  // These ids come before the 1400 block; the order of the calls does not matter, since each text
  // is stored under its own id.
  add(1471, "Plays", "局数", "局數");
  add(1472, "Stopped", "已停止", "已停止");
  add(1473, "Greedy bot", "贪心机器人", "貪心機器人");
  add(1474, "Random bot", "随机机器人", "隨機機器人");
  add(1475, "Win rate", "胜率", "勝率");
  add(1476, "Moves left", "剩余步数", "剩餘步數");
  add(1477, "Seconds left", "剩余秒数", "剩餘秒數");
  // Shares its English with 1420 but not its Chinese: here it is a number of stars, there a star
  // rating. One entry could not serve both.
  add(1478, "Stars", "星数", "星數");
  add(1479, "Score", "分数", "分數");
  add(1480, "Mean", "平均", "平均");
  add(1481, "Suggested star scores", "建议星级分数", "建議星級分數");
  add(1482, "No win, so no star scores to suggest", "没有胜局，无法建议星级分数", "沒有勝局，無法建議星級分數");
  add(1483, "Difficulty curve", "难度曲线", "難度曲線");
  add(1484, "Measuring the shipped levels", "正在测量现有关卡", "正在測量現有關卡");
  add(1485, "Shipped levels", "现有关卡", "現有關卡");
  add(1486, "Plan target", "计划目标", "計劃目標");
  add(1487, "Window mean", "区间平均", "區間平均");
  add(1488, "This level", "本关", "本關");
  add(1489, "On the plan", "符合计划", "符合計劃");
  add(1490, "Harder than the plan", "比计划更难", "比計劃更難");
  add(1491, "Easier than the plan", "比计划更容易", "比計劃更容易");
  add(1492, "Level", "关卡", "關卡");
  add(1493, "Levels", "关卡范围", "關卡範圍");
  add(1494, "In the level now", "当前设置", "當前設置");
  add(1495, "Curve check passes", "曲线检查通过", "曲線檢查通過");
  add(1496, "Curve check fails", "曲线检查未通过", "曲線檢查未通過");
  add(1497, "The shipped levels could not be measured", "无法测量现有关卡", "無法測量現有關卡");
  add(1498, "Done", "完成", "完成");
  add(1499, "Bot tapping anything", "任意点击机器人", "任意點擊機器人");

  // The level editor (pebblequest-levels edit; 1400-1469)
  add(1400, "Level editor", "关卡编辑器", "關卡編輯器");
  // Ends in a space so that a number can follow, as in "Level 12"; 1492 is the bare word.
  add(1401, "Level ", "关卡 ", "關卡 ");
  // The Traditional text is worded separately, not converted character by character: Undo, Save
  // and Add goal use different words from the Simplified text. A change to one column cannot
  // simply be carried over to the other.
  add(1402, "Undo", "撤销", "復原");
  add(1403, "Redo", "重做", "重做");
  add(1404, "Save", "保存", "儲存");
  add(1405, "Play", "试玩", "試玩");
  add(1406, "Try", "模拟", "模擬");
  add(1407, "Mirror", "镜像", "鏡像");
  add(1408, "Off", "关", "關");
  // The Chinese texts spell out the directions: Sides is left and right, Ends is top and bottom,
  // Both is all four.
  add(1409, "Sides", "左右", "左右");
  add(1410, "Ends", "上下", "上下");
  add(1411, "Both", "四向", "四向");
  add(1412, "Width", "宽度", "寬度");
  add(1413, "Height", "高度", "高度");
  add(1414, "Limit", "限制", "限制");
  add(1415, "Moves", "步数", "步數");
  add(1416, "Seconds", "秒", "秒");
  add(1417, "Penalty", "惩罚", "懲罰");
  add(1418, "Colours", "颜色", "顏色");
  add(1419, "Collectables", "收集物", "收集物");
  add(1420, "Stars", "星级", "星級");
  add(1421, "Award", "奖励", "獎勵");
  add(1422, "None", "无", "無");
  add(1423, "Boosters offered", "可用道具", "可用道具");
  add(1424, "Goals", "目标", "目標");
  add(1425, "Add goal", "添加目标", "新增目標");
  add(1426, "Score", "分数", "分數");
  add(1427, "Restart", "重新开始", "重新開始");
  add(1428, "Step back", "退一步", "退一步");
  add(1429, "Edit", "编辑", "編輯");
  add(1430, "Won", "过关", "過關");
  add(1431, "Lost", "失败", "失敗");
  add(1432, "Playing", "进行中", "進行中");
  add(1433, "Saved", "已保存", "已儲存");
  add(1434, "Not saved", "未保存", "未儲存");
  add(1435, "The level is ready to save", "关卡可以保存", "關卡可以儲存");
  add(1436, "Not saved: fix the level first", "未保存：请先修正关卡", "未儲存：請先修正關卡");
  add(1437, "Paint", "绘制", "繪製");
  add(1438, "Random", "随机", "隨機");
  add(1439, "Hole", "空洞", "空洞");
  add(1440, "No ice", "除冰", "除冰");
  add(1441, "Left", "剩余", "剩餘");
  add(1442, "New level", "新关卡", "新關卡");
  add(1443, "No group left: the board was shuffled", "没有可消除的组合：已重新排列", "沒有可消除的組合：已重新排列");

  // The level editor's Trial mode (1445-1469)
  add(1445, "Cancel", "取消", "取消");

  // Account sign-in (1300-1319)
  add(1300, "Sign in with Google", "使用 Google 登录", "使用 Google 登入");
  // The provider's name stays in Latin letters in each language, with a space on both sides in the
  // Chinese texts.
  add(1301, "Sign in with Apple", "使用 Apple 登录", "使用 Apple 登入");
  add(1302, "Sign in to keep your progress and play on with it on any device",
      "登录账号，保存游戏进度，换设备也能继续玩", "登入賬號，保存遊戲進度，換設備也能繼續玩");
  // The gift page in the game (1320-1339)
  add(1320, "Gift Card", "礼品卡", "禮品卡");
  add(1321, "Opening the gift page...", "正在打开礼品页面...", "正在打開禮品頁面...");
}

}  // namespace pq
