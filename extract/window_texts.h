#pragma once
// Every text the windows show, in one place for both window programs: captions, the label for each
// status, the start's messages, the record's rows, the password questions. The windows put these on
// their controls and add none of their own. All texts are UTF-8.

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "extract/batch_notices.h"
#include "extract/extraction_record.h"
#include "extract/failure_reasons.h"
#include "extract/session_events.h"

namespace window_texts {

inline constexpr std::string_view windowTitle = "自动解压 by:Quorvel ID：Zenthi";
inline constexpr std::string_view chooseFolderCaption = "指定目录";  // 按钮1
inline constexpr std::string_view startCaption = "开启自动解压";     // 按钮2
inline constexpr std::string_view stopCaption = "关闭自动解压";      // 按钮3
inline constexpr std::string_view pickerTitle = "选择你要设定的文件夹";
inline constexpr std::string_view messageCaption = "信息：";
inline constexpr std::string_view showRecordItem = "解压记录…";  // the window's context menu
inline constexpr std::string_view editPasswordsItem = "密码列表…";
// Checkable: an archive whose entries do not all sit under one top-level name goes into a folder
// named after it.
inline constexpr std::string_view ownFolderItem = "解压到同名文件夹";
inline constexpr std::string_view okCaption = "确定";
inline constexpr std::string_view cancelCaption = "取消";

// 标签1 for a status: "正在监视此文件夹" / "自动解压已关闭", "开始处理：N" (with "  37%" once
// the share read shows), "处理完毕！", "解压失败：N（reason）", "完成 6 个，失败 1 个，1 个等待密码".
std::string statusText(const SessionStatus& status);
// The few words that say why an archive failed ("文件损坏", "错误代码 42").
std::string reasonText(const FailureReason& reason);
// The share read that a window shows beside the label (the taskbar button's progress): while an
// archive is at work and once it is known; nothing otherwise.
std::optional<int> progressShown(const SessionStatus& status);
// The label's tooltip: the whole text, which the label may have shortened, the first archive of a
// batch that was not extracted and why, what the user can do for an archive that waits for its
// password, and what a click does.
std::string statusTooltip(const SessionStatus& status);

// The message box a start that did not switch extraction on shows; "" for one that did and for one
// the user declined.
std::string startMessage(const StartOutcome& outcome);
// Asked before a start on a folder that holds more than a few archives already.
std::string manyArchivesQuestion(int archives);

// The record window: its title, its columns, and one row per record.
inline constexpr std::string_view recordTitle = "解压记录";
inline constexpr std::array<std::string_view, 5> recordColumns = {"时间", "压缩包", "结果", "原因", "存放为"};
// The column that names the watched folder, after the time, when the record spans several.
inline constexpr std::string_view recordFolderColumn = "文件夹";
// Between the folders of a path the windows show: the system's own.
#ifdef _WIN32
inline constexpr std::string_view shownPathSeparator = "\\";
#else
inline constexpr std::string_view shownPathSeparator = "/";
#endif
// A time as the record shows it: local, "2026-12-13 15:39:32".
std::string localTimeText(std::chrono::system_clock::time_point when);
// Time (local, "2026-12-13 15:39:32"), archive, result, reason, and where the archive is now, under
// the watched folder ("解压包存放处/x.zip", or "（仍在文件夹中）").
std::array<std::string, 5> recordRow(const ExtractionRecord& record);

// The record as the windows render it: the columns, and for each row its cells and the tooltip of
// each cell (the whole text, and for names the whole path, which a narrow column cuts short).
struct RecordTable {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> cells;
    std::vector<std::vector<std::string>> tooltips;
    // One tooltip for a whole row, for a list that has no tooltip per cell: each column's title
    // and tooltip ("压缩包：/下载/x.zip"), a line each, empty ones left out.
    std::vector<std::string> rowTooltips;
};
// The folder column is there when the rows come from more than one watched folder.
RecordTable recordTable(const std::vector<ExtractionRecord>& records);

// The password prompt.
inline constexpr std::string_view passwordPromptTitle = "输入密码";
std::string passwordQuestion(const std::string& archiveName, bool afterWrongOne);
// Below the question while more archives wait for theirs; "" when none does.
std::string othersWaitingText(int others);
// The record's action for an archive still in the folder (the session's retry).
inline constexpr std::string_view retryCaption = "重试";
// Whether the record offers 重试 for a row: an archive not extracted that stayed in the folder.
bool offersRetry(const ExtractionRecord& record);
// What 重试 did: the archive is tried again by the next check, or it cannot be (it is no longer in
// the watched folder, or no folder is watched).
std::string retryText(const std::string& archiveName, bool accepted);

// The password list ("密码列表…"): one password per line.
inline constexpr std::string_view passwordListTitle = "密码列表";
inline constexpr std::string_view passwordListHint = "每行一个密码，遇到加密的压缩包时按顺序尝试：";
// Where the list is kept, under the editor.
inline constexpr std::string_view passwordsBeingRead = "正在从系统密钥环读取密码…";
inline constexpr std::string_view passwordsInKeyring = "密码保存在系统密钥环中。";
std::string passwordsInFile(const std::string& path);
// The list as the editor shows it, lines joined with lineBreak.
std::string passwordListText(const std::vector<std::string>& passwords, std::string_view lineBreak = "\n");
// The editor's lines back as the list to keep: a line is a password as typed (blanks around it may
// belong to it; only the line break, "\n" or "\r\n", does not); empty lines and repeats are dropped.
std::vector<std::string> passwordsFromListText(std::string_view text);
// The list as it is kept: without empty entries and repeats, in its order.
std::vector<std::string> cleanedPasswords(const std::vector<std::string>& passwords);

// The desktop notification for a batch (batch_notices.h): "2 个压缩包解压失败：x.zip（文件损坏）…",
// "1 个压缩包等待密码：x.zip（需要密码）", "3 个压缩包解压完成"; the program's name for the
// notification service.
inline constexpr std::string_view noticeSender = "自动解压";
// The notice's one action, a click on it, where the desktop shows it as a button.
inline constexpr std::string_view noticeAction = "查看";
Notice batchNotice(const PassResult& result);

}  // namespace window_texts
