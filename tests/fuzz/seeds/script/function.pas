function IdRule(strRecord : string) : Boolean;
begin
  Result := Copy(strRecord, 1, 2) = 'EP';
  while (Length(strRecord) > 3) and not Result do repeat Result := true until Result;
end;
const K = 3 * (2 + 1) div 2 mod 7;
begin
  if IdRule(CurrentRecord.RecordText) then ValidateLog.LogException(Format('%5.2f', [K / 2]));
end.
