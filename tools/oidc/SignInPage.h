// The pages the development identity provider shows in the browser: the sign-in form (name,
// e-mail, a box for an account without a profile picture, a sign-in and a deny button) carrying the authorization request along in hidden
// fields, and a short notice for a request it cannot serve. Plain functions of their inputs.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace pqoidc {

// Text made safe inside HTML text and attribute values.
std::string HtmlEscape(const std::string& text);

// `carried`: the request's parameters, sent back with the form as hidden fields. `action` is
// the address the form posts to.
std::string SignInPage(const std::string& action, const std::vector<std::pair<std::string, std::string>>& carried,
                       const std::string& clientId);

std::string NoticePage(const std::string& title, const std::string& text);

}  // namespace pqoidc
