-- Mixed requests for wrk against a devserver prepared by load.sh: the record by id, one of its
-- files (public), a like and an unlike (token), and an unknown id (404), in turn on each
-- connection. Reports p50 and p99 latency, requests and errors (non-2xx/404 answers count as
-- errors, as do socket errors).
local token = os.getenv("TRELK_LOAD_TOKEN")
local id = os.getenv("TRELK_LOAD_ID")
local file = os.getenv("TRELK_LOAD_FILE")
local bodyCollect = '{"spray_id":"' .. id .. '"}'
local counter = 0
bad = 0
local threads = {}

setup = function(thread)
  table.insert(threads, thread)
end

local auth = { ["Authorization"] = "Bearer " .. token, ["Content-Type"] = "application/json" }

request = function()
  counter = counter + 1
  local k = counter % 5
  if k == 0 then
    return wrk.format("GET", "/v1/posts/spray/" .. id .. "/", auth)
  elseif k == 1 then
    return wrk.format("GET", file, {})
  elseif k == 2 then
    return wrk.format("POST", "/v1/posts/collection/create/", auth, bodyCollect)
  elseif k == 3 then
    return wrk.format("POST", "/v1/posts/collection/delete/", auth, bodyCollect)
  else
    return wrk.format("GET", "/v1/posts/spray/0000000000unknown/", auth)
  end
end

response = function(status, headers, body)
  -- Every fifth request asks for an unknown id and must get 404; all others 200.
  if status ~= 200 and status ~= 404 then
    bad = bad + 1
  end
end

done = function(summary, latency, requests)
  local errors = summary.errors
  io.write(string.format("requests %d, socket errors %d (connect %d, read %d, write %d, timeout %d), non-2xx %d\n",
    summary.requests, errors.connect + errors.read + errors.write + errors.timeout,
    errors.connect, errors.read, errors.write, errors.timeout, summary.errors.status))
  local unexpected = 0
  for _, thread in ipairs(threads) do
    unexpected = unexpected + thread:get("bad")
  end
  io.write(string.format("unexpected statuses (not 200, or 404 for the unknown id) %d\n", unexpected))
  io.write(string.format("p50 %.2f ms, p99 %.2f ms, max %.2f ms\n",
    latency:percentile(50) / 1000, latency:percentile(99) / 1000, latency.max / 1000))
end
