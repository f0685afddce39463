// URLFormat: how KoraRouter folds the case of links and of the keys it routes by.
#pragma once

namespace pq {

enum class URLFormat { LowerCase = 0, UpperCase = 1, Sensitive = 2 };

}  // namespace pq
