var v : Variant;
var i : Integer;
var s : String;
Begin
  v := VarArrayOf([1, 'a', 2.5]);
  for i := VarArrayLowBound(v, 1) to VarArrayHighBound(v, 1) do
    if VarIsNull(v[i]) then break else s := s + VarToStr(v[i]);
  while Length(s) < 20 do s := s + #65'b''c';
  repeat i := i - 1 until i < 0;
  try s := IntToStr(StrToInt(s)); except s := ''; end;
  case i of 1..2: exit; else ; end;
End;
