-- Neovim's own language client opens a score with tsn-ls: it waits for the
-- diagnostics, hovers a note, changes a line (an incremental change) and
-- formats the buffer, then writes what it got as JSON to $TSN_OUT.
local server, score, out = os.getenv("TSN_LS"), os.getenv("TSN_SCORE"), os.getenv("TSN_OUT")
local result = {}
local function finish()
  local file = io.open(out, "w")
  file:write(vim.fn.json_encode(result))
  file:close()
  vim.cmd("qall!")
end
local ok, err = pcall(function()
  vim.cmd("edit " .. vim.fn.fnameescape(score))
  local buf = vim.api.nvim_get_current_buf()
  local id = vim.lsp.start_client({ name = "tsn-ls", cmd = { server },
                                    root_dir = vim.fn.fnamemodify(score, ":h") })
  vim.lsp.buf_attach_client(buf, id)
  local client = vim.lsp.get_client_by_id(id)
  local function diagnostics()
    local list = {}
    for _, d in ipairs(vim.diagnostic.get(buf)) do
      table.insert(list, { line = d.lnum, col = d.col, end_col = d.end_col,
                           severity = d.severity, message = d.message })
    end
    return list
  end
  vim.wait(10000, function() return #vim.diagnostic.get(buf) > 0 end, 20)
  result.opened = diagnostics()
  local hover = client.request_sync("textDocument/hover", {
    textDocument = { uri = vim.uri_from_bufnr(buf) }, position = { line = 1, character = 3 },
  }, 5000, buf)
  result.hover = hover and hover.result and hover.result.contents.value or vim.NIL
  -- Mend the mistake on line 2 as a user types: "xy" becomes "e".
  local line = vim.api.nvim_buf_get_lines(buf, 1, 2, false)[1]
  local from = line:find("xy", 1, true) - 1
  vim.api.nvim_buf_set_text(buf, 1, from, 1, from + 2, { "e" })
  vim.wait(10000, function() return #vim.diagnostic.get(buf) == 0 end, 20)
  result.changed = diagnostics()
  vim.lsp.buf.formatting_sync(nil, 5000)
  result.formatted = vim.api.nvim_buf_get_lines(buf, 0, -1, false)
  client.stop()
  vim.wait(5000, function() return client.is_stopped() end, 20)
end)
if not ok then
  result.error = tostring(err)
end
finish()
