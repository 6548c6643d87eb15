-- A tiny bytecode interpreter, as bench/vm/minivm.gpa: tables indexed from 0, the switch an
-- if-elseif chain in the script's case order.
return function(n)
  local words = {1, 20, 3, 0, 1, 0, 3, 1, 2, 1, 2, 0, 2, 0, 6, 4, 1, 9973, 7, 3, 1,
                 2, 0, 1, 1, 5, 3, 0, 2, 0, 8, 8, 2, 1, 0}
  local code = {}
  for k = 1, #words do code[k - 1] = words[k] end
  local regs = {[0] = 0, 0}
  local stack = {}
  for k = 0, 15 do stack[k] = 0 end
  local total = 0
  local result
  for r = 0, n - 1 do
    code[1] = 20 + r % 10
    local pc, sp, running = 0, 0, true
    while running do
      local op = code[pc]
      pc = pc + 1
      if op == 2 then
        stack[sp] = regs[code[pc]]; sp = sp + 1; pc = pc + 1
      elseif op == 1 then
        stack[sp] = code[pc]; sp = sp + 1; pc = pc + 1
      elseif op == 3 then
        sp = sp - 1; regs[code[pc]] = stack[sp]; pc = pc + 1
      elseif op == 4 then
        sp = sp - 1; stack[sp - 1] = stack[sp - 1] + stack[sp]
      elseif op == 5 then
        sp = sp - 1; stack[sp - 1] = stack[sp - 1] - stack[sp]
      elseif op == 6 then
        sp = sp - 1; stack[sp - 1] = stack[sp - 1] * stack[sp]
      elseif op == 7 then
        sp = sp - 1; stack[sp - 1] = stack[sp - 1] % stack[sp]
      elseif op == 8 then
        sp = sp - 1
        if stack[sp] ~= 0 then pc = code[pc] else pc = pc + 1 end
      elseif op == 0 then
        result = stack[sp - 1]; running = false
      end
    end
    total = total + result
  end
  return total
end
