-- A transform stack, as bench/vm/matrix.gpa: matrices are tables of 16 numbers indexed from 1,
-- dcos and dsin written out (x * pi / 180, zero within the maths epsilon as the script's are).
local E = 0.00001
local floor, cos, sin, pi = math.floor, math.cos, math.sin, math.pi
local function dcos(d)
  local r = cos(d * pi / 180)
  if math.abs(r) < E then return 0.0 end
  return r
end
local function dsin(d)
  local r = sin(d * pi / 180)
  if math.abs(r) < E then return 0.0 end
  return r
end
local function mat_identity()
  local m = {}
  for i = 1, 16 do m[i] = 0 end
  m[1], m[6], m[11], m[16] = 1, 1, 1, 1
  return m
end
local function mat_translate(tx, ty)
  local m = mat_identity()
  m[13], m[14] = tx, ty
  return m
end
local function mat_rotate(deg)
  local m = mat_identity()
  local c, s = dcos(deg), dsin(deg)
  m[1], m[2], m[5], m[6] = c, s, -s, c
  return m
end
local function mat_mul(a, b)
  local r = {}
  for i = 1, 16 do r[i] = 0 end
  for i = 0, 3 do
    for j = 0, 3 do
      local s = 0
      for k = 0, 3 do s = s + a[i * 4 + k + 1] * b[k * 4 + j + 1] end
      r[i * 4 + j + 1] = s
    end
  end
  return r
end
local function push_mat(stack, m)
  stack[#stack + 1] = mat_mul(m, stack[#stack])
end

return function(n)
  local corners = {{-2, -1}, {2, -1}, {2, 1}, {-2, 1}}
  local stack = {mat_identity()}
  local total = 0
  for f = 0, n - 1 do
    push_mat(stack, mat_translate(160 + f % 64, 120))
    push_mat(stack, mat_rotate(f * 2))
    for t = 0, 3 do
      push_mat(stack, mat_translate(dcos(t * 90) * 40, dsin(t * 90) * 40))
      push_mat(stack, mat_rotate(t * 30 + f))
      for b = 0, 1 do
        push_mat(stack, mat_translate(12, b * 6 - 3))
        local m = stack[#stack]
        for c = 1, 4 do
          local p = corners[c]
          total = total + floor(p[1] * m[1] + p[2] * m[5] + m[13]) + floor(p[1] * m[2] + p[2] * m[6] + m[14])
        end
        stack[#stack] = nil
      end
      stack[#stack] = nil
      stack[#stack] = nil
    end
    stack[#stack] = nil
    stack[#stack] = nil
  end
  return total
end
