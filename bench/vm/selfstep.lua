-- An instance's step, as bench/vm/selfstep.gpa: the instance as a table of fields. The script's
-- number comparisons allow the maths epsilon (0.00001), so these do too.
return function(n)
  local E = 0.00001
  local self = {x = 0, y = 0, hsp = 3, vsp = 0, bounces = 0}
  for _ = 1, n do
    self.vsp = self.vsp + 0.5
    self.x = self.x + self.hsp
    self.y = self.y + self.vsp
    if self.y - 400 > E then
      self.y = 400
      self.vsp = -self.vsp * 0.9
      self.bounces = self.bounces + 1
    end
    if self.x < -E or self.x - 600 > E then
      self.hsp = -self.hsp
      local v = self.x
      if 0 > v then v = 0 end
      if 600 < v then v = 600 end
      self.x = v
    end
  end
  return math.floor(self.x + self.y) + self.bounces
end
