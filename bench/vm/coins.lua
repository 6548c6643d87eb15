-- Memoised recursion, as bench/vm/coins.gpa: the coins and the memo as upvalues, the memo a table
-- from 0 filled with -1 each round.
local coins = {[0] = 1, 2, 5, 10, 25, 50}
local memo
local function ways(a, k)
  if k == 0 then return 1 end
  local key = a * 6 + k
  local m = memo[key]
  if m >= 0 then return m end
  local r = ways(a, k - 1)
  local c = coins[k]
  if a >= c then r = r + ways(a - c, k) end
  r = r % 1000003
  memo[key] = r
  return r
end
return function(n)
  local total = 0
  for r = 0, n - 1 do
    local target = 200 + r % 50
    memo = {}
    for i = 0, (target + 1) * 6 - 1 do memo[i] = -1 end
    total = (total + ways(target, 5)) % 1000003
  end
  return total
end
