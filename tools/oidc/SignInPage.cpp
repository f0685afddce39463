/*
 * Builds complete HTML pages as strings. SignInPage and NoticePage each assemble a body and hand
 * it to Page, which puts the document frame and the inline style sheet around it, so a page refers
 * to no other resource. Outside values pass through HtmlEscape at the point where they enter the
 * markup. That duty is split: Page escapes the title but takes the body as finished HTML, so the
 * code that builds a body escapes what it inserts. Nothing is kept between calls.
 */
#include "tools/oidc/SignInPage.h"

namespace pqoidc {

namespace {

// One look for every page: a light card on the game's evening blue, rounded fields, a warm
// sign-in button and a quiet deny button. Sign-in comes first in the form, so that Enter signs
// in, and is drawn on the right.
constexpr const char* kStyle = R"(
  * { box-sizing: border-box; }
  body { margin: 0; min-height: 100vh; display: flex; align-items: center; justify-content: center;
         font-family: "Noto Sans", "DejaVu Sans", system-ui, sans-serif; color: #2b2350;
         background: radial-gradient(circle at 30% 20%, #6d7ff0 0%, #3f3b9e 55%, #2a2470 100%); }
  .card { width: min(420px, 92vw); background: #fffdf7; border-radius: 22px; padding: 34px 32px 28px;
          box-shadow: 0 18px 40px rgba(10, 6, 40, .35); }
  .badge { width: 64px; height: 64px; margin: 0 auto 14px; border-radius: 50%;
           background: linear-gradient(145deg, #ffd35c, #ff9f43); display: flex; align-items: center;
           justify-content: center; font-size: 30px; font-weight: 800; color: #fff;
           box-shadow: inset 0 -4px 0 rgba(0, 0, 0, .12); }
  h1 { margin: 0 0 6px; font-size: 24px; text-align: center; }
  p.lead { margin: 0 0 22px; text-align: center; color: #6a6390; font-size: 15px; line-height: 1.45; }
  label { display: block; font-size: 14px; font-weight: 600; margin: 14px 0 6px; }
  input[type=text], input[type=email] { width: 100%; padding: 12px 14px; font-size: 16px; border-radius: 12px;
          border: 2px solid #ddd6f3; background: #fff; color: inherit; outline: none; }
  input:focus { border-color: #7b6cf6; }
  label.check { display: flex; align-items: center; gap: 8px; font-weight: 500; color: #6a6390; }
  label.check input { width: 18px; height: 18px; margin: 0; accent-color: #7b6cf6; }
  .buttons { display: flex; flex-direction: row-reverse; gap: 12px; margin-top: 26px; }
  button { flex: 1; padding: 13px 0; font-size: 16px; font-weight: 700; border-radius: 14px; cursor: pointer;
           border: none; }
  button.allow { background: linear-gradient(180deg, #ffb347, #ff8c1a); color: #fff;
                 box-shadow: 0 4px 0 #d8700c; }
  button.deny { background: #efecf8; color: #5b5484; box-shadow: 0 4px 0 #d3cdea; }
  button:active { transform: translateY(2px); box-shadow: none; }
  .client { margin-top: 20px; text-align: center; font-size: 12px; color: #9a94b8; word-break: break-all; }
)";

// `title` is plain text and is escaped here, while `body` is markup and goes in as it stands. A
// title escaped beforehand would be escaped twice, and the browser would show the entities instead
// of the characters.
std::string Page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
         HtmlEscape(title) + "</title><style>" + kStyle + "</style></head><body><main class=\"card\">" + body +
         "</main></body></html>\n";
}

}  // namespace

// One pass over the input, writing to a separate string, so the ampersand of an entity just
// written is not escaped again. The bytes of a multi-byte UTF-8 character are all 0x80 or above;
// they match no case and pass through unchanged.
std::string HtmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string SignInPage(const std::string& action, const std::vector<std::pair<std::string, std::string>>& carried,
                       const std::string& clientId) {
  std::string body =
      "<div class=\"badge\">P</div><h1>Sign in</h1>"
      "<p class=\"lead\">Pebble Quest's development accounts. Any name and e-mail will do: the same e-mail is "
      "always the same account.</p>"
      "<form method=\"post\" action=\"" +
      HtmlEscape(action) + "\">";
  // Names are escaped as well as values, since both stand inside double-quoted attributes. The
  // browser undoes the entities before posting, so a value such as a&b comes back as a&b. An empty
  // list simply adds no fields.
  for (const auto& [name, value] : carried)
    body += "<input type=\"hidden\" name=\"" + HtmlEscape(name) + "\" value=\"" + HtmlEscape(value) + "\">";
  // Only the pressed button's `decision` is posted, and `nopicture` is posted only when ticked, so
  // its absence means the account has a picture. `formnovalidate` lets Deny go through while the
  // required e-mail field is still empty.
  body +=
      "<label for=\"name\">Name</label>"
      "<input type=\"text\" id=\"name\" name=\"name\" maxlength=\"64\" autocomplete=\"name\" placeholder=\"Ann\">"
      "<label for=\"email\">E-mail</label>"
      "<input type=\"email\" id=\"email\" name=\"email\" maxlength=\"254\" autocomplete=\"email\" "
      "placeholder=\"ann@example.com\" required>"
      "<label class=\"check\"><input type=\"checkbox\" name=\"nopicture\" value=\"1\"> "
      "No profile picture</label>"
      "<div class=\"buttons\">"
      "<button type=\"submit\" name=\"decision\" value=\"allow\" class=\"allow\">Sign in</button>"
      "<button type=\"submit\" name=\"decision\" value=\"deny\" class=\"deny\" formnovalidate>Deny</button>"
      "</div></form><div class=\"client\">for " +
      HtmlEscape(clientId) + "</div>";
  return Page("Sign in - Pebble Quest", body);
}

// The raw title goes to Page, which escapes it for the title element; the heading needs its own
// escaped copy.
std::string NoticePage(const std::string& title, const std::string& text) {
  return Page(title, "<div class=\"badge\">P</div><h1>" + HtmlEscape(title) + "</h1><p class=\"lead\">" +
                         HtmlEscape(text) + "</p>");
}

}  // namespace pqoidc
