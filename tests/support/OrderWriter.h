// A copy of the program writing orders as the work form does, for the tests that run
// several copies at once: orders of three items each, every item written in one
// transaction with the total it raises.
#pragma once

#include <QString>
#include <functional>

namespace varko::test {

// Writes order after order while goOn(number of orders written) is true. Returns 0, or 1
// after printing the database's refusal on stderr (a child process's exit status).
int writeOrders(const QString& url, const std::function<bool(int)>& goOn);

} // namespace varko::test
